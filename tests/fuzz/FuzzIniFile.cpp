/*
 * Reads the input as an ini file, copies the values it finds into a second file, and requires both
 * files to answer alike.
 */
#include "FuzzInput.h"
#include "TIniFile.h"

#include <stdexcept>

namespace {
// The default for a missing key, so that an absent key and an empty value stay apart.
const QString kAbsent = QStringLiteral("\u0001absent");
}

// Whatever a file holds, every value read from it is written and read back
// unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::FileWith("in.ini", data, size);
    const QString copy = path + ".out";
    try {
        const TIniFile read(path);
        TIniFile written(copy);
        // The folder outlives a single input, so sections left by the previous one are erased
        // first.
        for (const QString& section : written.Sections()) written.EraseSection(section);
        const QString text = fuzz::Text(data, size);
        for (const QString& section : read.Sections()) {
            // Candidate keys come from the raw text, whatever stands before the first "=", and
            // each is tried in every section.
            for (const QString& line : text.split('\n')) {
                const QString key = line.section('=', 0, 0).trimmed();
                if (key.isEmpty()) continue;
                const QString value = read.ReadString(section, key, kAbsent);
                if (value != kAbsent) written.WriteString(section, key, value);
            }
        }
        written.UpdateFile();
        const TIniFile back(copy);
        for (const QString& section : read.Sections()) {
            for (const QString& line : text.split('\n')) {
                const QString key = line.section('=', 0, 0).trimmed();
                if (key.isEmpty()) continue;
                // A key missing from both files compares equal too.
                fuzz::Require(back.ReadString(section, key, kAbsent) == read.ReadString(section, key, kAbsent),
                              "a value written reads back");
            }
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
