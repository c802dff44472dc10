#include "scriptengineenvironment.h"

#include "exportertemplateloader.h"

#include <QByteArray>

// The template engine throws its errors as C++ exceptions from inside scripted tags, through
// the script engine's frames. Frames the script engine has compiled to machine code cannot be
// unwound (the program aborts), so the script engine only interprets. Scripted block tags nest
// through the script engine, where the publisher's scan cannot count them; the script engine
// refuses calls nested deeper than the publisher's bound on tag nesting.
void prepareScriptEngineEnvironment()
{
    qputenv("QV4_FORCE_INTERPRETER", "1");
    // Block tags nested as deep as the bound must render whole: rendering them takes the script
    // engine two calls deeper than parsing them.
    qputenv("QV4_MAX_CALL_DEPTH", QByteArray::number(ExporterTemplateLoader::maximumTagNesting + 2));
}
