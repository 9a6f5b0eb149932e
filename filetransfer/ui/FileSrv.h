#pragma once

#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>

#include "common/core/Exception.h"

struct zip;

namespace rurovaz::tobrel {

// A skin archive could not be opened, read or written; the message names the file and the entry.
class SkinArchiveError : public Exception {
public:
    using Exception::Exception;
};

// The skin archive: a ZIP file read (or, for building archives, written) with libzip.
class TFileSrv {
public:
    enum class Mode { Read, Write };

    // Read: a file that does not exist leaves the reader empty (every entry is then absent).
    // Write: creates or truncates the file. Throws SkinArchiveError when it cannot be opened.
    TFileSrv(const std::filesystem::path& fileName, Mode mode);
    ~TFileSrv();
    TFileSrv(const TFileSrv&) = delete;
    TFileSrv& operator=(const TFileSrv&) = delete;

    bool isOpen() const { return archive_ != nullptr; }

    // The bytes of one entry; nothing when the entry is absent (or the archive is empty).
    // Throws SkinArchiveError when the entry is there but cannot be read or is larger than 64 MiB.
    std::optional<QByteArray> GetBuffer(const std::string& entry) const;

    // Write mode: adds bytes under a name, or a file under its name without folders.
    void SetBuffer(const std::string& name, const QByteArray& bytes);
    void SetFile(const std::filesystem::path& file);
    // Write mode: writes the archive out; also done by the destructor (which only logs failures).
    void Close();

private:
    std::filesystem::path fileName_;
    Mode mode_;
    zip* archive_ = nullptr;
    std::unique_ptr<std::list<QByteArray>> pending_;  // bytes libzip reads when it writes the archive
};

}  // namespace rurovaz::tobrel
