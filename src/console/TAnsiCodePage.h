#pragma once

#include <QByteArray>
#include <QStringView>

// Windows-1251, the code page of the texts in XLS files. A character the
// code page lacks becomes '?', as the platform's own conversion does.
class TAnsiCodePage {
public:
    // Bytes `dest` must hold beyond maxBytes: scratch of the fast path.
    static constexpr int ScratchBytes = 16;

    // Writes at most maxBytes bytes of `text` to `dest`, which has room for
    // maxBytes + ScratchBytes; returns how many.
    static int Encode(QStringView text, int maxBytes, char* dest);
    static QByteArray Encode(QStringView text, int maxBytes);
};
