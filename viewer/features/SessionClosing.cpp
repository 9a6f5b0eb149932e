/*
 * Decides whether a close request to the frame goes through, with one flag that spans the question
 * and the close after it. Only a "no" clears the flag.
 */
#include "viewer/features/SessionClosing.h"

#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {

bool SessionClosing::allow(const Situation& situation) {
    // A session that is already gone closes even while its question is still open.
    if (situation.withoutQuestions || !situation.connected) {
        underWay_ = true;
        Log::write("WM_CLOSE");
        return true;
    }
    if (underWay_) {
        return false;
    }
    // Set before asking, because the window thread may receive another close request while the
    // question is open; that one must not ask again.
    underWay_ = true;
    std::string question;
    if (situation.sharedControl) {
        question = StringStorage::format(text::kCloseSharedSession, situation.otherOperator.c_str(),
                                         situation.otherOperator.c_str())
                       .str();
    } else if (situation.subMonitorViewer) {
        question = text::k236CloseSubMonitorViewer;
    } else {
        question = situation.caption + " " + text::k237CloseSession;
    }
    if (!prompts_.ask(question)) {
        underWay_ = false;
        return false;
    }
    Log::write("WM_CLOSE");
    return true;
}

}  // namespace rurovaz::viewer
