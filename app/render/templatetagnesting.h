#ifndef TEMPLATETAGNESTING_H
#define TEMPLATETAGNESTING_H

#include <QList>
#include <QString>
#include <QStringView>

#include <climits>

// How deep the template engine recurses for a template text, found by a linear scan before the
// engine sees the text: its parser calls itself once per open block tag and once per "not" of
// an if expression, and evaluating and freeing an if expression recurse once per operator; a
// few thousand levels overflow the stack. The scan cuts the text into tokens as the engine's
// lexer does with smart trim (the publisher's setting), so no tag the engine sees is missed. A
// tag counts as open until its end tag "end<name>" closes it, and only when that end tag
// appears somewhere in the text: a tag whose end tag appears nowhere has no body in the engine.
// Tags of the engine's own libraries that never hold a body are left out as well. Where the
// text could be read either way the scan counts the deeper reading, so a template can look
// deeper than the engine finds it, never shallower.
namespace TemplateTagNesting {

enum class TokenKind { Text, Variable, Block };

struct Token
{
    TokenKind kind;
    QString content;

    bool operator==(const Token &other) const { return kind == other.kind && content == other.content; }
};

// The tokens the engine's lexer makes of the text with smart trim, comments left out.
QList<Token> tokens(QStringView text);

// The deepest level of the text; 0 for text without block tags. The scan stops at the first
// level past limit and returns that level.
int deepest(QStringView text, int limit = INT_MAX);

} // namespace TemplateTagNesting

#endif
