#ifndef TEMPLATETAGNESTING_H
#define TEMPLATETAGNESTING_H

#include <QStringView>

// How deep the template engine's parser recurses for a template text, found by a linear scan
// before the engine sees the text: the parser calls itself once per open block tag and once
// per "not" of an if expression, and a few thousand levels overflow the stack. The scan splits
// the text into tags as the engine's lexer does, so no tag the engine sees is missed. A tag
// that might open a block counts until its end tag "end<name>" closes it; only the tags of the
// engine's own libraries that never hold a body are left out. Where the text could be read
// either way the scan counts the deeper reading, so a template can look deeper than the engine
// finds it, never shallower.
namespace TemplateTagNesting {

// The deepest level of the text; 0 for text without block tags.
int deepest(QStringView text);

} // namespace TemplateTagNesting

#endif
