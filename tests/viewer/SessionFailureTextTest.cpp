// What the operator reads when a standard session ends: the failure's own text, then the server's reason or, where
// the short text cannot say it, the logged text.
#include <gtest/gtest.h>

#include "viewer/features/SessionFailureText.h"

namespace rurovaz::viewer {
namespace {

// Feeds one failure record per row to sessionFailureText and compares the complete text, line
// breaks included. A server's reason goes on a second line and the technical text is then left
// out, as with "busy". Without a reason, the certificate, security type, TLS and lost connection
// failures add the technical text in brackets, while a wrong password, a server that is not VNC
// and a missing password show their own sentence alone.
TEST(SessionFailureTextTest, EachFailureWithTheServersReasonOrTheTechnicalText) {
    // A record holds the kind of failure, the technical text and the server's reason, in that
    // order; an empty reason means the server gave none.
    const struct {
        const char* what;
        SessionFailureRecord record;
        std::string shown;
    } cases[] = {
        {"a wrong password with the server's reason",
         {SessionFailure::AuthenticationFailed, "authentication failed: Authentication failure",
          "Authentication failure"},
         "암호가 맞지 않습니다.\n서버의 응답: Authentication failure"},
        {"a wrong password from a 3.7 server, which gives no reason",
         {SessionFailure::AuthenticationFailed, "authentication failed", ""},
         "암호가 맞지 않습니다."},
        {"a refusal with its reason",
         {SessionFailure::Refused, "the server refused the connection: busy", "busy"},
         "서버가 연결을 거부했습니다.\n서버의 응답: busy"},
        {"no VNC server",
         {SessionFailure::NotVncServer, "not a VNC server (its greeting is not an RFB version)", ""},
         "VNC 서버가 아닙니다."},
        {"no password given",
         {SessionFailure::NoPassword, "the server wants a password and none was given", ""},
         "서버가 암호를 요구합니다. 암호 없이는 연결할 수 없습니다."},
        {"an untrusted certificate says which check failed",
         {SessionFailure::CertificateRefused, "TLS: hand-shake failed: the server's certificate is refused (x)", ""},
         "서버의 인증서를 신뢰할 수 없어 연결하지 않았습니다.\n인증서를 확인한 다음 다시 연결하여 주십시요.\n"
         "(TLS: hand-shake failed: the server's certificate is refused (x))"},
        {"no common security type names the offered ones",
         {SessionFailure::NoCommonSecurity, "the server offers no security type this viewer speaks (offered: 30 )", ""},
         "서버의 보안 방식을 이 뷰어가 지원하지 않습니다.\n"
         "(the server offers no security type this viewer speaks (offered: 30 ))"},
        {"a TLS failure",
         {SessionFailure::TlsFailed, "TLS: hand-shake failed", ""},
         "암호화(TLS) 연결을 맺지 못했습니다.\n(TLS: hand-shake failed)"},
        {"a lost connection",
         {SessionFailure::Lost, "unknown message type 100 from the server", ""},
         "서버와의 연결이 끊어졌습니다.\n(unknown message type 100 from the server)"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row, each by its
    // description.
    for (const auto& c : cases) {
        EXPECT_EQ(sessionFailureText(c.record), c.shown) << c.what;
    }
}

}  // namespace
}  // namespace rurovaz::viewer
