#pragma once

#include "TStrings.h"

#include <QPlainTextEdit>

// A multi-line text box whose lines code without windows can write into.
class TMemo : public QPlainTextEdit, public TStrings {
public:
    explicit TMemo(QWidget* parent = nullptr);

    void Add(const QString& line) override;
    void Clear() override;
    QStringList Lines() const override;
    QString Text() const { return toPlainText(); }
    void SetText(const QString& text) { setPlainText(text); }
};
