#include "templatetagnesting.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <iterator>

namespace TemplateTagNesting {

namespace {

using Sink = std::function<bool(TokenKind, QStringView)>;

// The engine's lexer with smart trim, state for state: the same transitions in the same order,
// the same marks of where syntax starts and ends and where the last line break was, and tokens
// finalized at the same characters with the same text. A tag becomes a token only when the
// character after its close decides it (or the text ends), as in the engine.
class Lexer
{
public:
    Lexer(QStringView text, const Sink &sink) : m_text(text), m_sink(sink) {}

    void run()
    {
        for (m_upto = 0; m_upto < m_text.size() && !m_stopped; ++m_upto)
            step(m_text[m_upto]);
        if (m_stopped)
            return;
        if (m_state == State::PostSyntax || m_state == State::PostSyntaxSpace)
            finalizeTrimmed();
        else
            finalize();
    }

private:
    enum class State {
        Text,
        PostNewline,
        BeginSyntax,
        Tag,
        Comment,
        MaybeValue,
        Value,
        EndTag,
        EndComment,
        EndValue,
        PostSyntax,
        PostSyntaxSpace,
    };

    void step(QChar c)
    {
        const bool newline = c == u'\n';
        const bool space = c.isSpace();
        switch (m_state) {
        case State::Text:
            if (newline)
                toPostNewline();
            else if (c == u'{')
                m_state = State::BeginSyntax;
            break;
        case State::PostNewline:
            if (newline)
                toPostNewline();
            else if (c == u'{')
                m_state = State::BeginSyntax;
            else if (!space)
                toText();
            break;
        case State::BeginSyntax:
            if (c == u'%')
                startSyntax(State::Tag);
            else if (c == u'#')
                startSyntax(State::Comment);
            else if (c == u'{')
                startSyntax(State::MaybeValue);
            else if (!newline)
                toText();
            else
                toPostNewline();
            break;
        case State::Tag:
            if (newline)
                toPostNewline();
            else if (c == u'%')
                m_state = State::EndTag;
            break;
        case State::Comment:
            if (newline)
                toPostNewline();
            else if (c == u'#')
                m_state = State::EndComment;
            break;
        case State::MaybeValue:
            if (c == u'%')
                startSyntax(State::Tag);
            else if (c == u'#')
                startSyntax(State::Comment);
            else if (!newline)
                m_state = State::Value;
            else
                toPostNewline();
            break;
        case State::Value:
            if (newline)
                toPostNewline();
            else if (c == u'}')
                m_state = State::EndValue;
            break;
        case State::EndTag:
        case State::EndComment:
        case State::EndValue:
            if (newline)
                toPostNewline();
            else if (c != u'}')
                m_state = m_state == State::EndTag ? State::Tag
                          : m_state == State::EndComment ? State::Comment
                                                         : State::Value;
            else {
                m_end = m_upto + 1;
                m_state = State::PostSyntax;
            }
            break;
        case State::PostSyntax:
        case State::PostSyntaxSpace:
            if (newline) {
                finalizeTrimmed();
                toPostNewline();
            } else if (space) {
                m_state = State::PostSyntaxSpace;
            } else if (c != u'{') {
                finalize();
                toText();
            } else {
                finalize();
                m_start = m_upto;
                m_state = State::BeginSyntax;
            }
            break;
        }
    }

    void toPostNewline()
    {
        m_newline = m_upto;
        m_state = State::PostNewline;
    }

    // Entering the text state forgets every mark.
    void toText()
    {
        m_start = m_end = m_newline = -1;
        m_state = State::Text;
    }

    void startSyntax(State state)
    {
        m_start = m_upto;
        m_state = state;
    }

    void finalize()
    {
        const bool valid = m_end > m_start && m_start >= m_processed;
        finalizeAt(valid ? m_start - 1 : m_upto, valid);
    }

    void finalizeTrimmed()
    {
        const qsizetype next = m_newline >= 0 && m_newline >= m_processed ? std::min(m_start - 1, m_newline)
                                                                          : m_start - 1;
        finalizeAt(next, true);
    }

    void finalizeAt(qsizetype next, bool syntax)
    {
        // QStringView::mid takes a negative length as "to the end", as the engine's QString::mid.
        deliver(TokenKind::Text, m_text.mid(m_processed, next - m_processed));
        m_processed = next;
        if (!syntax || m_start < 0)
            return;
        m_processed = m_end;
        const QChar kind = m_text[m_start];
        if (kind == u'#')
            return;
        const QStringView content = m_text.mid(m_start + 1, m_end - m_start - 3).trimmed();
        deliver(kind == u'{' ? TokenKind::Variable : TokenKind::Block, content);
    }

    void deliver(TokenKind kind, QStringView content)
    {
        if (!m_stopped && !m_sink(kind, content))
            m_stopped = true;
    }

    QStringView m_text;
    const Sink &m_sink;
    State m_state = State::PostNewline;
    qsizetype m_upto = 0;
    qsizetype m_processed = 0;
    qsizetype m_start = -1;
    qsizetype m_end = -1;
    qsizetype m_newline = -1;
    bool m_stopped = false;
};

// The tags of the engine's own libraries that never hold a body, and the ones that only divide
// the body of another tag: they open nothing even where a tag named "end" and their name appears.
constexpr QStringView bodilessTags[] = {
    u"cycle", u"debug", u"elif", u"else", u"empty", u"firstof", u"i18n", u"i18n_var", u"i18nc",
    u"i18nc_var", u"i18ncp", u"i18ncp_var", u"i18np", u"i18np_var", u"include", u"l10n_filesize",
    u"l10n_filesize_var", u"l10n_money", u"l10n_money_var", u"load", u"media_finder", u"now",
    u"regroup", u"templatetag", u"widthratio",
};

bool isBodiless(QStringView command)
{
    return std::find(std::begin(bodilessTags), std::end(bodilessTags), command) != std::end(bodilessTags);
}

// The tag's name, as the engine's parser takes it: up to the first space.
QStringView commandOf(QStringView content)
{
    const qsizetype space = content.indexOf(u' ');
    return space < 0 ? content : content.first(space);
}

bool isExpressionSpace(QChar c)
{
    // The engine splits an expression at the white space of its regular expressions: ASCII only.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// An if expression parses each "not" by calling itself once more, and builds one node over the
// one before for each binary operator, which evaluating and freeing then recurse through. Words
// are counted wherever they stand, inside quoted text too.
int expressionOperators(QStringView content)
{
    static const QSet<QStringView> operators = {u"or", u"and", u"in", u"==", u"!=", u">", u">=", u"<", u"<=", u"not"};
    QList<QStringView> words;
    qsizetype i = 0;
    while (i < content.size()) {
        while (i < content.size() && isExpressionSpace(content[i]))
            ++i;
        const qsizetype start = i;
        while (i < content.size() && !isExpressionSpace(content[i]))
            ++i;
        if (i > start)
            words.append(content.sliced(start, i - start));
    }
    int count = 0;
    // The first word is the tag's name; "not in" is one operator.
    for (qsizetype w = 1; w < words.size(); ++w) {
        if (words.at(w) == u"not" && w + 1 < words.size() && words.at(w + 1) == u"in")
            ++w;
        if (operators.contains(words.at(w)))
            ++count;
    }
    return count;
}

} // namespace

QList<Token> tokens(QStringView text)
{
    QList<Token> found;
    const Sink sink = [&found](TokenKind kind, QStringView content) {
        found.append({kind, content.toString()});
        return true;
    };
    Lexer(text, sink).run();
    return found;
}

// The engine's parser calls itself once per open block tag and once per "not" of an if
// expression, and evaluating and freeing an if expression recurse once per operator. A tag
// counts as open until its end tag "end<name>" closes it, and only when that end tag appears
// somewhere in the text: a tag whose end tag appears nowhere either holds no body or fails the
// engine's parse with an error, after a descent as deep as such tags go, which only the
// renderer's stack bounds. Tags of the engine's own libraries that never hold a body are left out
// as well. Where the text could be read either way the scan counts the deeper reading,
// so a template can look deeper than the engine finds it, never shallower.
int deepest(QStringView text, int limit)
{
    QList<QStringView> blockTags;
    QSet<QStringView> endedNames;
    const Sink collect = [&](TokenKind kind, QStringView content) {
        if (kind != TokenKind::Block)
            return true;
        blockTags.append(content);
        const QStringView command = commandOf(content);
        if (command.startsWith(u"end"))
            endedNames.insert(command.sliced(3));
        return true;
    };
    Lexer(text, collect).run();

    // Open tags by name, so that an end tag finds its opener without a search.
    QList<QStringView> open;
    QHash<QStringView, int> openByName;
    qsizetype deepestLevel = 0;
    bool inComment = false;
    for (const QStringView content : std::as_const(blockTags)) {
        // The comment tag skips to its end tag without parsing what lies between.
        if (inComment) {
            inComment = content != u"endcomment";
            continue;
        }
        const QStringView command = commandOf(content);
        if (command == u"comment") {
            inComment = true;
            continue;
        }
        bool closed = false;
        if (command.startsWith(u"end")) {
            // Whatever was opened after the matching tag had no body, or the engine stops at this
            // end tag with an error.
            const auto opener = openByName.find(command.sliced(3));
            if (opener != openByName.end() && opener.value() > 0) {
                while (!closed) {
                    const QStringView last = open.takeLast();
                    closed = last == command.sliced(3);
                    --openByName[last];
                }
            }
        }
        // The extends tag parses the rest of its template inside itself, up to the end.
        if (!closed && !isBodiless(command) && (endedNames.contains(command) || command == u"extends")) {
            open.append(command);
            ++openByName[command];
        }
        qsizetype level = open.size();
        if (command == u"if" || command == u"elif")
            level += expressionOperators(content);
        deepestLevel = std::max(deepestLevel, level);
        if (deepestLevel > limit)
            break;
    }
    return int(std::min<qsizetype>(deepestLevel, INT_MAX));
}

} // namespace TemplateTagNesting
