/*
 * Reads or writes the entries of a ZIP archive through libzip, in the one mode chosen at
 * construction. Reading copies a whole entry out; writing only registers buffers, and their bytes
 * reach the disk in Close(). A null archive_ means nothing is open, because the file to read was
 * absent or Close() has run, and GetBuffer, SetBuffer and Close test for it.
 */
#include "filetransfer/ui/FileSrv.h"

#include <zip.h>

#include <QFile>

#include "common/core/Log.h"

namespace rurovaz::tobrel {

namespace {

// Far above any skin picture; an entry claiming more is refused rather than allocated.
constexpr zip_uint64_t kMaxEntrySize = 64 * 1024 * 1024;

std::string describe(const std::filesystem::path& file, const std::string& what) {
    return "Skin archive " + file.string() + ": " + what;
}

}  // namespace

TFileSrv::TFileSrv(const std::filesystem::path& fileName, Mode mode)
    : fileName_(fileName), mode_(mode), pending_(std::make_unique<std::list<QByteArray>>()) {
    std::error_code error;
    // The error_code form does not throw, and a folder of that name counts as absent too.
    if (mode == Mode::Read && !std::filesystem::is_regular_file(fileName, error)) return;
    int code = 0;
    archive_ = zip_open(fileName.c_str(), mode == Mode::Read ? ZIP_RDONLY : (ZIP_CREATE | ZIP_TRUNCATE), &code);
    if (archive_ == nullptr) {
        zip_error_t zipError;
        // A failed open leaves no archive to ask, only a code. The text is copied before
        // zip_error_fini releases it.
        zip_error_init_with_code(&zipError, code);
        const std::string reason = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        throw SkinArchiveError(describe(fileName, "cannot open (" + reason + ")"));
    }
}

TFileSrv::~TFileSrv() {
    // An exception leaving a destructor would end the program. A caller that must know whether
    // writing worked calls Close() itself.
    try {
        Close();
    } catch (const SkinArchiveError& error) {
        Log::write("%s", error.what());
    }
}

std::optional<QByteArray> TFileSrv::GetBuffer(const std::string& entry) const {
    if (archive_ == nullptr) return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive_, entry.c_str(), ZIP_FL_NOCASE, &stat) != 0) return std::nullopt;
    // Checked before the buffer is allocated: 67108864 bytes still pass, one more throws.
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > kMaxEntrySize)
        throw SkinArchiveError(describe(fileName_, "entry " + entry + " is too large or of unknown size"));
    zip_file_t* file = zip_fopen_index(archive_, stat.index, 0);
    if (file == nullptr) throw SkinArchiveError(describe(fileName_, "cannot open entry " + entry));
    QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    // A short read fails as well, since the rest of the buffer would be uninitialized.
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
        throw SkinArchiveError(describe(fileName_, "cannot read entry " + entry));
    return bytes;
}

void TFileSrv::SetBuffer(const std::string& name, const QByteArray& bytes) {
    if (mode_ != Mode::Write || archive_ == nullptr)
        throw SkinArchiveError(describe(fileName_, "not open for writing " + name));
    // libzip keeps only the pointer and reads it in Close(). A list never moves its elements, so
    // adding more leaves earlier buffers in place.
    const QByteArray& kept = pending_->emplace_back(bytes);
    zip_source_t* source = zip_source_buffer(archive_, kept.constData(), static_cast<zip_uint64_t>(kept.size()), 0);
    // On success the archive owns the source, so it is freed here only on failure. An entry with
    // the same name is replaced.
    if (source == nullptr || zip_file_add(archive_, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        if (source != nullptr) zip_source_free(source);
        throw SkinArchiveError(describe(fileName_, "cannot add " + name + " (" + zip_strerror(archive_) + ")"));
    }
}

void TFileSrv::SetFile(const std::filesystem::path& file) {
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly)) throw SkinArchiveError(describe(fileName_, "cannot read " + file.string()));
    // "a/x.png" and "b/x.png" both become "x.png", and the later one wins.
    SetBuffer(file.filename().string(), input.readAll());
}

void TFileSrv::Close() {
    if (archive_ == nullptr) return;
    zip* archive = archive_;
    // Cleared first, so a second Close(), such as the destructor's, does nothing even after a
    // failed write.
    archive_ = nullptr;
    if (mode_ == Mode::Read) {
        zip_discard(archive);
        return;
    }
    // A failed zip_close leaves the archive allocated, so it is discarded, after its error text
    // has been copied.
    if (zip_close(archive) != 0) {
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        throw SkinArchiveError(describe(fileName_, "cannot write (" + reason + ")"));
    }
    pending_->clear();
}

}  // namespace rurovaz::tobrel
