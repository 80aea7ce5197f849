#pragma once

#include "SettingsText.h"

#include <QList>
#include <QString>
#include <QStringList>

// An ini file read as the Windows profile functions read it: section and
// key names compare without regard to letter case, the first matching
// section and key win, names and values are trimmed, a value enclosed in
// a pair of matching quotes loses them, lines starting with ";" are
// comments. A missing or unreadable file reads as empty. The text is UTF-8,
// or Windows-1251 where the bytes are not UTF-8: the Windows product writes
// its files in that code page (DecodeSettingsText).
//
// Only a regular file of at most MaxFileSize bytes is read: the constructor
// raises std::runtime_error naming the file for anything else (a FIFO would
// block, /dev/zero never ends).
//
// Changes stay in memory until UpdateFile(), which writes every value in
// double quotes so that it reads back unchanged, in the encoding the file
// was read in (UTF-8 for a new file, and where the code page cannot hold
// a character written).
class TIniFile {
public:
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    explicit TIniFile(const QString& fileName);

    QString FileName() const { return fileName_; }
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    QStringList Sections() const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void EraseSection(const QString& section);
    // Raises std::runtime_error with the file system's message.
    void UpdateFile() const;

private:
    struct TEntry {
        QString Key;
        QString Value;
    };
    struct TSection {
        QString Name;
        QList<TEntry> Entries;
    };

    const TSection* FindSection(const QString& name) const;
    TSection* FindSection(const QString& name);

    QString fileName_;
    TTextEncoding encoding_ = TTextEncoding::Utf8;
    QList<TSection> sections_;
};
