// The file module's own files, which the operator or another program may have
// written: its window's size and layout (GUI.ini), the files another program
// asks it to preselect (dropfiles.ini), the folder it showed last
// (fileTInfo.ini) and its language table (RemoteE.txt). The input is the text
// of each of them. In memory: which file is read and deleted is the unit
// tests' part; each file is only the carrier of its text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QByteArray>
#include <QString>

#include "common/text/IniFile.h"
#include "filetransfer/ui/MenuLanguage.h"
#include "filetransfer/ui/PaneEntries.h"
#include "filetransfer/ui/WindowSettings.h"

using namespace rurovaz;
using namespace rurovaz::tobrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    IniFile ini = IniFile::parse(text);

    WindowSettings::geometryIn(ini);
    const auto taken = WindowSettings::dropFilesIn(ini);
    if (taken && taken->files.size() > kMaxListedEntries) {
        __builtin_trap();  // at most a pane's worth of names
    }

    // What writeLastFolder() does to the file's text.
    ini.write("basic", "path", "/fuzz/last");
    if (IniFile::parse(ini.toText()).find("basic", "path") != "/fuzz/last") {
        __builtin_trap();  // the folder shown last reads back, whatever else the file held
    }

    TMenuLanguage language;
    language.LoadText(ltEnglish, QByteArray(text.data(), static_cast<qsizetype>(size)));
    if (!language.Success()) {
        __builtin_trap();  // any bytes are a table
    }
    language.Get(QStringLiteral("btnClose"));
    return 0;
}
