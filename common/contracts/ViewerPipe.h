#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The viewer's own pipe, from which the file module fetches its real argument
// text: the module asks ("checkFileTransfer"), the viewer answers with the text,
// the module confirms ("successFileTransfer") and closes the pipe. The module
// writes each text in a zero-filled block of 1,024 bytes; the viewer writes the
// text and one zero byte. Neither side may count on one read per message.
namespace rurovaz::viewer_pipe {

inline constexpr std::string_view kAskArguments = "checkFileTransfer";
inline constexpr std::string_view kArgumentsTaken = "successFileTransfer";

// The file module's block; it carries at most kBlockSize - 1 bytes of text.
inline constexpr size_t kBlockSize = 1024;
// The viewer reads at most this many bytes at a time.
inline constexpr size_t kViewerReadSize = 512;
// The longest argument text the viewer hands out.
inline constexpr size_t kArgumentLimit = 63;

// What the file module writes: the text (in the legacy code page) in one block.
std::string moduleBlock(std::string_view legacyText);

// What the viewer writes in answer to kAskArguments.
std::string argumentsReply(std::string_view arguments);

// What one text from the file module asks the viewer for: the first of the two
// questions that appears anywhere in it.
enum class Request { None, AskArguments, ArgumentsTaken };
Request parseRequest(std::string_view text);

// Cuts the bytes one side reads into the other side's texts. A text ends at a
// zero byte; zero bytes before a text are the padding of the block before it.
// A run of kBlockSize bytes without a zero byte is taken as one text.
class TextSplitter {
public:
    // The texts completed by these bytes, in order.
    std::vector<std::string> feed(std::string_view bytes);

private:
    std::string partial_;
};

}  // namespace rurovaz::viewer_pipe
