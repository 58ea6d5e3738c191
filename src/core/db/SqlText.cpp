#include "core/db/SqlText.h"

namespace pellavo::db::sqltext {

qsizetype quotedEnd(QStringView s, qsizetype i, QChar q, bool backslash) {
    const qsizetype n = s.size();
    qsizetype j = i + 1;
    while (j < n) {
        const QChar c = s[j];
        if (backslash && c == u'\\') {
            j += 2;
            continue;
        }
        if (c == q) {
            if (j + 1 < n && s[j + 1] == q) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return -1;
}

std::vector<Token> tokenize(QStringView s, bool backslash) {
    std::vector<Token> toks;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const char16_t u = c.unicode();
        const qsizetype b = i;
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (u == u'-' && i + 1 < n && s[i + 1] == u'-') {
            const qsizetype end = s.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (u == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype end = s.indexOf(QStringView(u"*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        Tok k = Tok::Other;
        if (u == u'\'' || u == u'"' || u == u'`') {
            const qsizetype end = quotedEnd(s, i, c, backslash && u != u'`');
            i = end < 0 ? n : end;
            k = u == u'`' ? Tok::Name : Tok::Text;
        } else if (u == u'[') {
            const qsizetype end = s.indexOf(u']', i + 1);
            i = end < 0 ? n : end + 1;
            k = Tok::Name;
        } else if (c.isLetter() || u == u'_') {
            while (i < n && isWordChar(s[i])) ++i;
            k = Tok::Word;
        } else if (c.isDigit() || (u == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            while (i < n && (isWordChar(s[i]) || s[i] == u'.')) ++i;
            k = Tok::Number;
        } else {
            ++i;
            switch (u) {
            case u'?': k = Tok::Param; break;
            case u'(': k = Tok::Open; break;
            case u')': k = Tok::Close; break;
            case u',': k = Tok::Comma; break;
            case u';': k = Tok::Semicolon; break;
            case u'&': k = Tok::Amp; break;
            case u'<':
            case u'>':
            case u'=':
                if (i < n && (s[i] == u'=' || s[i] == u'>')) ++i;
                k = Tok::Compare;
                break;
            case u'!':
                if (i < n && s[i] == u'=') {
                    ++i;
                    k = Tok::Compare;
                }
                break;
            case u'|':
                if (i < n && s[i] == u'|') ++i;
                break;
            default: break;
            }
        }
        toks.push_back({b, i, k});
    }
    return toks;
}

}  // namespace pellavo::db::sqltext
