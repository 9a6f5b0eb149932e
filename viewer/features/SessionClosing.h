#pragma once

#include <string>

#include "viewer/features/OperatorPrompts.h"

namespace rurovaz::viewer {

// The close request to the frame: while a close is under way another is ignored; a connected session asks
// first (shared control names the other operator, a second-monitor viewer asks 236, else the caption and 237),
// and "no" keeps it. Used on the window thread.
class SessionClosing {
public:
    struct Situation {
        bool connected = false;
        // The session ended, or the launcher or command 1031 closed it: nothing to ask.
        bool withoutQuestions = false;
        bool sharedControl = false;
        std::string otherOperator;
        bool subMonitorViewer = false;
        std::string caption;
    };

    explicit SessionClosing(OperatorPrompts& prompts) : prompts_(prompts) {}

    // True: the frame closes now.
    bool allow(const Situation& situation);

private:
    OperatorPrompts& prompts_;
    bool underWay_ = false;
};

}  // namespace rurovaz::viewer
