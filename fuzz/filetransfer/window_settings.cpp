// The file module's own files, which the operator or another program may have
// written: its window's size and layout (GUI.ini, at the newer or the older
// place), the folder it showed last (fileTInfo.ini), the files another program
// asks it to preselect (dropfiles.ini, at any of its three places) and its
// language table (RemoteE.txt). The input is each of them; the first byte
// picks the places (bit 0: the older GUI.ini, bits 1-2: the dropfiles.ini).
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "common/text/IniFile.h"
#include "filetransfer/ui/MenuLanguage.h"
#include "filetransfer/ui/PaneEntries.h"
#include "filetransfer/ui/WindowSettings.h"
#include "fuzz/support/ScratchFolder.h"

using namespace rurovaz;
using namespace rurovaz::tobrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchFolder folder("fuzz_window_settings");
    const std::filesystem::path& root = folder.path();
    const WindowSettings settings(root);
    const uint8_t choice = size > 0 ? data[0] : 0;

    const bool older = (choice & 1) != 0;
    folder.write(std::filesystem::relative(older ? settings.olderGuiFile() : settings.guiFile(), root), data, size);
    settings.readGeometry();
    if (older && std::filesystem::exists(settings.olderGuiFile())) {
        __builtin_trap();  // the older file is read once, then deleted
    }

    const auto places = settings.dropFilesPlaces();
    const std::filesystem::path& drop = places[(choice >> 1) % places.size()];
    folder.write(std::filesystem::relative(drop, root), data, size);
    const auto taken = settings.takeDropFiles();
    if (std::filesystem::exists(drop) || (taken && taken->files.size() > kMaxListedEntries)) {
        __builtin_trap();  // a drop file is taken once, and at most a pane's worth of names
    }

    folder.write(std::filesystem::relative(settings.lastFolderFile(), root), data, size);
    settings.writeLastFolder("/fuzz/last");
    if (IniFile::load(settings.lastFolderFile()).find("basic", "path") != "/fuzz/last") {
        __builtin_trap();  // the folder shown last reads back, whatever else the file held
    }

    folder.write(TMenuLanguage::FileName(ltEnglish).toStdString(), data, size);
    TMenuLanguage language;
    if (!language.Load(ltEnglish, root)) {
        __builtin_trap();  // any bytes are a table
    }
    language.Get(QStringLiteral("btnClose"));
    return 0;
}
