#include "TIniFile.h"

#include "ReadSmallFile.h"

#include <QFile>
#include <QSaveFile>
#include <stdexcept>

namespace {

QString Unquoted(const QString& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

namespace {

[[noreturn]] void Refuse(const QString& fileName, const QString& why) {
    throw std::runtime_error((fileName + ": файл настроек не прочитан: " + why).toStdString());
}

// The bytes of a regular file; empty when the file is missing or cannot be opened.
QByteArray ReadRegularFile(const QString& fileName) {
    const TSmallFile file = ReadSmallFile(fileName, TIniFile::MaxFileSize);
    switch (file.Status) {
    case TSmallFile::Read: return file.Bytes;
    case TSmallFile::Missing: return {};
    case TSmallFile::NotRegular: Refuse(fileName, "это не обычный файл");
    case TSmallFile::TooLarge: Refuse(fileName, "файл больше 1 МБ");
    }
    return {};
}

}  // namespace

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {
    if (fileName.isEmpty()) return;
    const QString text = DecodeSettingsText(ReadRegularFile(fileName), &encoding_);
    TSection* current = nullptr;
    for (const QString& rawLine : text.split('\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';')) continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            sections_.append({line.mid(1, close < 0 ? -1 : close - 1).trimmed(), {}});
            current = &sections_.back();
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (current == nullptr || eq <= 0) continue;
        current->Entries.append({line.left(eq).trimmed(), Unquoted(line.mid(eq + 1).trimmed())});
    }
}

const TIniFile::TSection* TIniFile::FindSection(const QString& name) const {
    for (const TSection& section : sections_)
        if (SameName(section.Name, name)) return &section;
    return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(const QString& name) {
    return const_cast<TSection*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    if (const TSection* found = FindSection(section))
        for (const TEntry& entry : found->Entries)
            if (SameName(entry.Key, key)) return entry.Value;
    return defaultValue;
}

QStringList TIniFile::Sections() const {
    QStringList names;
    for (const TSection& section : sections_) names.append(section.Name);
    return names;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    TSection* found = FindSection(section);
    if (found == nullptr) {
        sections_.append({section, {}});
        found = &sections_.back();
    }
    for (TEntry& entry : found->Entries) {
        if (SameName(entry.Key, key)) {
            entry.Value = value;
            return;
        }
    }
    found->Entries.append({key, value});
}

void TIniFile::EraseSection(const QString& section) {
    sections_.removeIf([&](const TSection& s) { return SameName(s.Name, section); });
}

void TIniFile::UpdateFile() const {
    QString lines;
    for (const TSection& section : sections_) {
        lines += '[' + section.Name + "]\n";
        for (const TEntry& entry : section.Entries) lines += entry.Key + "=\"" + entry.Value + "\"\n";
        lines += '\n';
    }
    TTextEncoding encoding = encoding_;
    const QByteArray text = EncodeSettingsText(lines, &encoding);
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw std::runtime_error((fileName_ + ": " + file.errorString()).toStdString());
}
