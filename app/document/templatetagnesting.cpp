#include "templatetagnesting.h"

#include <QList>

#include <algorithm>
#include <climits>
#include <iterator>

namespace TemplateTagNesting {

namespace {

enum class TagKind { Block, Variable, Comment };

struct Tag
{
    TagKind kind;
    QStringView content;
};

// Cuts the text into tags by the engine's lexer rules: "{%", "{{" and "{#" open a tag ("{{%" and
// "{{#" open it at the second brace), the first "%}", "}}" or "#}" closes it, a close character
// followed by anything but "}" takes that character into the tag, a line break turns the tag
// begun so far into text and lexing goes on from the line break, and a tag still open at the
// end turns the whole rest into text.
class TagScanner
{
public:
    explicit TagScanner(QStringView text) : m_text(text) {}

    bool next(Tag &tag)
    {
        const qsizetype end = m_text.size();
        while (m_position < end) {
            const qsizetype brace = m_text.indexOf(u'{', m_position);
            if (brace < 0 || brace + 1 >= end)
                break;
            qsizetype marker = brace + 1;
            if (m_text[marker] == u'{' && marker + 1 < end
                && (m_text[marker + 1] == u'%' || m_text[marker + 1] == u'#'))
                ++marker;
            TagKind kind;
            QChar close;
            switch (m_text[marker].unicode()) {
            case u'%':
                kind = TagKind::Block;
                close = u'%';
                break;
            case u'#':
                kind = TagKind::Comment;
                close = u'#';
                break;
            case u'{':
                kind = TagKind::Variable;
                close = u'}';
                break;
            default:
                m_position = marker;
                continue;
            }
            qsizetype i = marker + 1;
            while (i < end && m_text[i] != u'\n') {
                if (m_text[i] != close) {
                    ++i;
                    continue;
                }
                if (i + 1 < end && m_text[i + 1] == u'}') {
                    tag = {kind, m_text.sliced(marker + 1, i - marker - 1)};
                    m_position = i + 2;
                    return true;
                }
                if (i + 1 < end && m_text[i + 1] == u'\n') {
                    ++i;
                    break;
                }
                i += 2;
            }
            if (i >= end)
                break;
            m_position = i;
        }
        m_position = end;
        return false;
    }

private:
    QStringView m_text;
    qsizetype m_position = 0;
};

// The tags of the engine's own libraries that never hold a body, and the ones that only divide
// the body of another tag. Every other name may open a block.
constexpr QStringView bodilessTags[] = {
    u"cycle", u"debug", u"elif", u"else", u"empty", u"firstof", u"i18n", u"i18n_var", u"i18nc",
    u"i18nc_var", u"i18ncp", u"i18ncp_var", u"i18np", u"i18np_var", u"include", u"l10n_money",
    u"l10n_money_var", u"load", u"media_finder", u"now", u"regroup", u"templatetag", u"widthratio",
};

bool isBodiless(QStringView command)
{
    return std::find(std::begin(bodilessTags), std::end(bodilessTags), command) != std::end(bodilessTags);
}

// An if expression parses each "not" by calling itself once more. Words are counted wherever
// they stand, inside quoted text too.
int notOperators(QStringView content)
{
    int count = 0;
    qsizetype i = 0;
    while (i < content.size()) {
        while (i < content.size() && content[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < content.size() && !content[i].isSpace())
            ++i;
        if (content.sliced(start, i - start) == u"not")
            ++count;
    }
    return count;
}

} // namespace

int deepest(QStringView text)
{
    TagScanner scanner(text);
    QList<QStringView> open;
    int deepestLevel = 0;
    bool inComment = false;
    Tag tag;
    while (scanner.next(tag)) {
        if (tag.kind != TagKind::Block)
            continue;
        const QStringView content = tag.content.trimmed();
        // The comment tag skips to its end tag without parsing what lies between.
        if (inComment) {
            inComment = content != u"endcomment";
            continue;
        }
        const qsizetype space = content.indexOf(u' ');
        const QStringView command = space < 0 ? content : content.first(space);
        if (command == u"comment") {
            inComment = true;
            continue;
        }
        bool closed = false;
        if (command.startsWith(u"end")) {
            // Whatever was opened after the matching tag had no body, or the engine stops at this
            // end tag with an error.
            const QStringView name = command.sliced(3);
            for (qsizetype i = open.size() - 1; i >= 0 && !closed; --i) {
                if (open.at(i) == name) {
                    open.resize(i);
                    closed = true;
                }
            }
        }
        if (!closed && !isBodiless(command))
            open.append(command);
        qsizetype level = open.size();
        if (command == u"if" || command == u"elif")
            level += notOperators(content);
        deepestLevel = std::max(deepestLevel, int(std::min<qsizetype>(level, INT_MAX)));
    }
    return deepestLevel;
}

} // namespace TemplateTagNesting
