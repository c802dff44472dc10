#include "scriptengineenvironment.h"

#include "exportertemplateloader.h"

#include <QByteArray>

void prepareScriptEngineEnvironment()
{
    qputenv("QV4_FORCE_INTERPRETER", "1");
    // Block tags nested as deep as the bound must render whole: rendering them takes the script
    // engine two calls deeper than parsing them.
    qputenv("QV4_MAX_CALL_DEPTH", QByteArray::number(ExporterTemplateLoader::maximumTagNesting + 2));
}
