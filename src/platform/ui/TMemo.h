#pragma once

#include "TStrings.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

// A multi-line text box whose lines code without windows can write into.
//
// Added lines reach the screen together, at most ShowEveryMs after the
// first of them, and at once when the memo is shown or read: a run adds a
// line per row, and laying out and painting each one as it comes costs far
// more than the row. What the memo holds, read through Lines() and Text(),
// is always every line added so far.
class TMemo : public QPlainTextEdit, public TStrings {
public:
    static constexpr int ShowEveryMs = 100;

    explicit TMemo(QWidget* parent = nullptr);

    void Add(const QString& line) override;
    void Clear() override;
    QStringList Lines() const override;
    QString Text() const;
    void SetText(const QString& text);
    // The lines added so far onto the screen now.
    void ShowAdded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QStringList added_;  // not yet in the document
    QTimer showTimer_;
};
