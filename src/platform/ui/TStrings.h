#pragma once

#include <QString>
#include <QStringList>

// A list of text lines that code without windows can write into: the copy
// engine's work log and error list. A memo on screen is one (TMemo);
// TStringList keeps the lines in memory, for tests and headless runs.
class TStrings {
public:
    virtual ~TStrings() = default;
    virtual void Add(const QString& line) = 0;
    virtual void Clear() = 0;
    virtual QStringList Lines() const = 0;
};

class TStringList : public TStrings {
public:
    void Add(const QString& line) override { lines_.append(line); }
    void Clear() override { lines_.clear(); }
    QStringList Lines() const override { return lines_; }

private:
    QStringList lines_;
};

// The single text of a status bar in simple mode.
class TStatusText {
public:
    virtual ~TStatusText() = default;
    virtual void SetSimpleText(const QString& text) = 0;
    virtual QString SimpleText() const = 0;
};

class TStatusTextHolder : public TStatusText {
public:
    void SetSimpleText(const QString& text) override { text_ = text; }
    QString SimpleText() const override { return text_; }

private:
    QString text_;
};
