#include "scriptengineenvironment.h"

#include "exportertemplateloader.h"

#include <QByteArray>

// The template engine throws its errors as C++ exceptions from inside scripted tags, through
// the script engine's frames. Frames the script engine has compiled to machine code cannot be
// unwound (the process aborts), so the script engine only interprets. The script engine refuses
// calls nested deeper than the loader's bound on tag nesting, with an error of its own.
void prepareScriptEngineEnvironment()
{
    qputenv("QV4_FORCE_INTERPRETER", "1");
    // Block tags nested as deep as the bound must render whole: rendering them takes the script
    // engine two calls deeper than parsing them.
    qputenv("QV4_MAX_CALL_DEPTH", QByteArray::number(ExporterTemplateLoader::maximumTagNesting + 2));
}
