#pragma once

#include <QString>

// Text from outside (the clipboard, a typed line) can hold unpaired UTF-16
// surrogates. Qt's regular expressions refuse such a subject outright, so
// every pattern would quietly fail to match; each stray surrogate becomes
// U+FFFD instead. Valid text is returned as it is, without a copy.
inline QString withUnpairedSurrogatesReplaced(const QString& text) {
    if (text.isValidUtf16()) return text;
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            out[i] = QChar::ReplacementCharacter;
        }
    }
    return out;
}
