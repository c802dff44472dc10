#ifndef TEMPLATETAGNESTING_H
#define TEMPLATETAGNESTING_H

#include <QList>
#include <QString>
#include <QStringView>

#include <climits>

// How deep the template engine recurses for a template text, found by a linear scan before the
// engine sees the text: a fast first refusal, with a clear message, of templates nested far past
// what exporters need. It counts the tags the scan can pair with their end tags; the renderer's
// limits, not the scan, bound what the engine does with the rest. The tokens are those of the
// engine's lexer with smart trim (the renderer's setting).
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
