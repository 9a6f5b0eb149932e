/*
 * Holds the Korean texts the operator sees as compile-time constants, which any source file can
 * include without a definition elsewhere. Where a name has a number it is the text's number, and
 * the numbers have gaps. Some texts are printf patterns, so their %s places must match the
 * arguments a caller passes; others carry line breaks or a tab before a shortcut.
 */
#pragma once

// The viewer's string table: the texts the operator sees, by their numbers.
namespace rurovaz::viewer::text {

inline constexpr const char* kCaption = "Veskor";  // every message box's caption

// A pattern: the caller formats it with one string, which names the process to end.
inline constexpr const char* k234EndProcessQuestion = "프로세스 %s를 정말로 종료하시겠습니까?";
inline constexpr const char* k235RemoteSoundFailed = "원격지 컴퓨터 사운드 전송 프로그램 실행 실패";
inline constexpr const char* k236CloseSubMonitorViewer = "서브모니터 뷰어를 종료하시겠습니까?";
inline constexpr const char* k237CloseSession = "원격제어를 종료하시겠습니까?";
inline constexpr const char* k241OpenMovieFolder = "동영상이 저장된 폴더를 여시겠습니까?";
// This text and k244 are a pair: each refuses one sound feature while the other is on and tells
// the operator to end that one first.
inline constexpr const char* k242VoiceChatIsOn =
    "음성 대화 중에는 원격지 사운드를 들을 수 없습니다.\n음성 대화를 먼저 종료하여 주십시요.";
inline constexpr const char* k243SoundDeviceFailed = "사운드 캡쳐 장치 초기화 실패";
inline constexpr const char* k244RemoteSoundIsOn =
    "원격지 사운드를 듣는 중에는 음성 대화를 할 수 없습니다.\n원격지 사운드 듣기를 먼저 종료하여 주십시요.";
// This question and the next three differ only in the action named, so a mix-up would have the
// operator confirm something other than what is carried out.
inline constexpr const char* k245RestartQuestion = "원격지 윈도우를 재시작하시겠습니까?";
inline constexpr const char* k246PowerOffQuestion = "원격지 윈도우의 전원을 끄시겠습니까?";
inline constexpr const char* k247LogOffQuestion = "원격지 윈도우를 로그오프하시겠습니까?";
inline constexpr const char* k248LockQuestion = "원격지 윈도우 화면을 잠그시겠습니까?";
inline constexpr const char* k249FileModuleMissing = "파일 전송 프로그램을 실행할 수가 없습니다.";
inline constexpr const char* k250OpenPictureFolder = "그림이 저장된 폴더를 여시겠습니까?";
inline constexpr const char* k251PictureNotSaved = "화면 저장 실패";
inline constexpr const char* k252RemoteProcesses = "원격지 프로세스";
inline constexpr const char* k253ProcessName = "프로세스 이름";
inline constexpr const char* k254MyChatWindow = "내 컴퓨터 채팅창";

// The stop texts a toggle's menu item shows while the toggle is on.
inline constexpr const char* k256StopRecording = "뷰어 화면 동영상 녹화 중지\tCtrl+Alt+Y";
// The shortcut after the tab is only text, so it must be kept equal to the key the command really
// answers to.
inline constexpr const char* k258StopDrawing = "원격지 화면에 그림 그리기 중지\tCtrl+Alt+D";
inline constexpr const char* k259UnblankRemoteScreen = "원격지 화면 가리기 해제\tCtrl+Alt+J";
inline constexpr const char* k260StopRemoteSound = "원격지 사운드 듣기 중지\tCtrl+Alt+H";
inline constexpr const char* k261StopVoiceChat = "음성 대화 종료\tCtrl+Alt+C";
inline constexpr const char* k265StopCaptureDriver = "캡쳐 드라이버 사용 중지\tCtrl+Alt+G";

inline constexpr const char* k266ScreenMenu = "화면메뉴";
inline constexpr const char* k267WindowMenu = "윈도우메뉴";
inline constexpr const char* k268Extras = "부가기능";
inline constexpr const char* k269KeyboardMouseControl = "키보드 마우스 제어";
inline constexpr const char* k270FileTransfer = "파일전송";
inline constexpr const char* k271Drawing = "그림그리기";
inline constexpr const char* k272RemoteSound = "원격지 사운드 듣기";
inline constexpr const char* k273Disconnect = "접속종료";
inline constexpr const char* k274UploadFailed = "파일 업로드 실패";
inline constexpr const char* k275Cancel = "취소";
inline constexpr const char* k276OverwriteQuestion = "파일이 존재합니다. 덮어 쓰시겠습니까?";
inline constexpr const char* k277DownloadFailed = "파일 다운로드 실패";
inline constexpr const char* k278ChooseDownloadFolder = "다운로드 폴더 선택";
// This text and the next speak of a missing right, not of a failed action; k274, k277 and k251 are
// the texts for failures.
inline constexpr const char* k281NoFileRight = "파일 전송 권한이 없습니다.";
inline constexpr const char* k282NoCaptureRight = "화면캡쳐 권한이 없습니다.";

// Texts without a number of their own.
inline constexpr const char* kSupportStarted = "원격지원이 시작되었습니다.";
inline constexpr const char* kHandOverControlQuestion = "다른 상담원에게 제어권을 전달 하시겠습니까?";
// With the other operator's name twice.
inline constexpr const char* kCloseSharedSession =
    "상담원 %s와 원격공유 중입니다.\n종료하시면 상담원 %s에게 제어권이 넘어갑니다.\n원격제어를 종료 하시겠습니까?";

// A standard VNC session's: its password prompt (with the server's address), the box that tells why it could not
// connect or ended, and the line before the server's own reason.
inline constexpr const char* kStandardPassword = "%s 서버의 암호를 입력하세요.";
// runStandardSession() fills in the server's address and puts the exception's text in parentheses
// on a second line.
inline constexpr const char* kStandardCannotConnect = "%s 서버에 연결할 수 없습니다.";
inline constexpr const char* kStandardConnectionLost = "서버와의 연결이 끊어졌습니다.";
inline constexpr const char* kStandardNotVncServer = "VNC 서버가 아닙니다.";
inline constexpr const char* kStandardRefused = "서버가 연결을 거부했습니다.";
// For a password that was given and is wrong; the next text is for a server that wants one when
// none was given.
inline constexpr const char* kStandardWrongPassword = "암호가 맞지 않습니다.";
inline constexpr const char* kStandardNoPassword = "서버가 암호를 요구합니다. 암호 없이는 연결할 수 없습니다.";
inline constexpr const char* kStandardNoCommonSecurity = "서버의 보안 방식을 이 뷰어가 지원하지 않습니다.";
// For a TLS connection that could not be set up; the next text is for a certificate that is not
// trusted, which the operator can check before connecting again.
inline constexpr const char* kStandardTlsFailed = "암호화(TLS) 연결을 맺지 못했습니다.";
inline constexpr const char* kStandardCertificateRefused =
    "서버의 인증서를 신뢰할 수 없어 연결하지 않았습니다.\n인증서를 확인한 다음 다시 연결하여 주십시요.";
inline constexpr const char* kStandardServerReason = "서버의 응답: %s";

}  // namespace rurovaz::viewer::text
