/*
 * Builds the message for a failed session from a fixed text per failure plus at most one addition.
 * The table function picks the text and says whether the logged detail may follow it.
 */
#include "viewer/features/SessionFailureText.h"

#include "common/core/StringStorage.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {
namespace {

struct FailureText {
    const char* text;
    // The logged text follows when the server gave no reason: it names what the short text cannot.
    bool technical;
};

// The switch has no default, so a compiler can warn when a new failure has no case. Lost, and a
// value without a case, reach the connection-lost text at the end.
FailureText failureText(SessionFailure failure) {
    switch (failure) {
        case SessionFailure::NotVncServer:
            return {text::kStandardNotVncServer, false};
        case SessionFailure::Refused:
            return {text::kStandardRefused, false};
        case SessionFailure::AuthenticationFailed:
            return {text::kStandardWrongPassword, false};
        case SessionFailure::NoPassword:
            return {text::kStandardNoPassword, false};
        case SessionFailure::NoCommonSecurity:
            return {text::kStandardNoCommonSecurity, true};
        case SessionFailure::TlsFailed:
            return {text::kStandardTlsFailed, true};
        case SessionFailure::CertificateRefused:
            return {text::kStandardCertificateRefused, true};
        case SessionFailure::Lost:
            break;
    }
    return {text::kStandardConnectionLost, true};
}

}  // namespace

std::string sessionFailureText(const SessionFailureRecord& record) {
    const FailureText chosen = failureText(record.failure);
    std::string shown = chosen.text;
    if (!record.serverReason.empty()) {
        // The server's reason takes precedence over the detail. Without one, TlsFailed with the
        // detail "x" adds a new line with "(x)", while Refused adds nothing.
        shown += "\n" + StringStorage::format(text::kStandardServerReason, record.serverReason.c_str()).str();
    } else if (chosen.technical && !record.detail.empty()) {
        shown += "\n(" + record.detail + ")";
    }
    return shown;
}

}  // namespace rurovaz::viewer
