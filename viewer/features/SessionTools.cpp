/*
 * Carries the session's tool events to the window side: the calls only post a message to the
 * frame, and handle() does the work when that message comes back. The process list, the drawing
 * and the usage reporter are owned here.
 */
#include "viewer/features/SessionTools.h"

#include <memory>

#include "common/core/Log.h"
#include "viewer/features/CommandNumbers.h"

namespace rurovaz::viewer {

SessionTools::SessionTools(Links links, Service service)
    : frame_(links.frame),
      runCommand_(std::move(links.runCommand)),
      processList_(RemoteProcessList::Links{links.rfb, links.records, links.prompts, links.clock, links.processWindow},
                   std::move(service.codePage)),
      drawing_(links.rfb, links.drawingWindow),
      reporter_(std::move(service.reportServer), std::move(service.localAddress)) {}

void SessionTools::processListReceived(const std::string& list) {
    // The text is copied into a shared record because the caller's string may be gone by the time
    // the message is handled.
    post(ToolEvent::ProcessListReceived, std::make_shared<std::string>(list));
}

void SessionTools::drawingToggled() { post(ToolEvent::DrawingToggled); }

void SessionTools::drawingEnded() { post(ToolEvent::DrawingEnded); }

void SessionTools::post(ToolEvent event, WindowRecord record) {
    frame_.post(WindowMessage{kToolEvent, static_cast<int64_t>(event), 0, std::move(record)});
}

bool SessionTools::handle(const WindowMessage& message) {
    if (message.id != kToolEvent) {
        // False tells the caller that the message belongs to someone else.
        return false;
    }
    switch (static_cast<ToolEvent>(message.wParam)) {
        case ToolEvent::ProcessListReceived:
            processList_.received(message.requireRecord<std::string>());
            break;
        case ToolEvent::DrawingToggled:
            // Goes through the command runner with the same number as the menu's drawing item, not
            // straight to the drawing.
            runCommand_(command::kDrawing);
            break;
        case ToolEvent::DrawingEnded:
            drawing_.close();
            break;
        default:
            Log::write("tool event %lld unknown", static_cast<long long>(message.wParam));
            break;
    }
    return true;
}

}  // namespace rurovaz::viewer
