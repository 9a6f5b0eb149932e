/*
 * Keeps the launcher's visible texts together as compile-time constants, so that the windows and
 * the shell share one wording. Being inline, each has a single definition however many files
 * include it.
 */
#pragma once

// The launcher's string table and fixed names, by their numbers.
namespace rurovaz::launcher::text {

inline constexpr const char* kCaption = "Veskor";  // window title and every message box's caption
inline constexpr const char* kProcessCaption = "ZOZ";
// Joins caption and version in the log-in window: version "2.0" is drawn as "Veskor Ver. 2.0".
inline constexpr const char* kVersionSeparator = " Ver. ";
inline constexpr const char* kVersionWhenMissing = "1.0.0.1";

inline constexpr const char* k400Connecting = "원격지 컴퓨터 연결중";
inline constexpr const char* k401QuitQuestion = "종료하시겠습니까?";
inline constexpr const char* k402PasswordTooShort = "암호를 4자 이상 입력하여주십시요.";
inline constexpr const char* k403WrongLogin = "아이디 또는 암호가 올바르지 않습니다.";
inline constexpr const char* k404AlreadyInUse = "다른곳에서 원격제어중입니다.\n이전 연결을 끊으시겠습니까?";
inline constexpr const char* k405NoComputerWaiting = "대기중인 컴퓨터가 없습니다.";
inline constexpr const char* k406ViewerNotStarted = "뷰어를 실행할수 없습니다.";
inline constexpr const char* k407ReplacedByAnother = "다른곳에서 사용자가 접속하여\n연결을 끊습니다.";
inline constexpr const char* k408MainServerUnreachable = "메인서버와 연결할수 없습니다.";
inline constexpr const char* k409Id = "아이디";
inline constexpr const char* k410Password = "암호";
inline constexpr const char* k411AlreadyRunning = "프로그램이 이미 실행중입니다.\n이전 프로그램을 종료하시겟습니까?";

inline constexpr const char* kUseDriver = "드라이버 이용하기";

inline constexpr const char* kProcessListTitle = "원격지 프로세스 리스트";
inline constexpr const char* kProcessColumn = "프로세스 이름";
// The letter after & becomes the button's keyboard shortcut, here Alt+R.
inline constexpr const char* kRefreshButton = "새로고침(&R)";
inline constexpr const char* kForceEndButton = "강제 종료(&E)";
// %s stands for the process name; a changed wording must keep exactly one, here and in the next
// text.
inline constexpr const char* kForceEndQuestion = "프로세스 %s를 정말로 종료하시겠습니까?";
inline constexpr const char* kForceEndDone = "프로세스 %s를 종료하였습니다.";

}  // namespace rurovaz::launcher::text
