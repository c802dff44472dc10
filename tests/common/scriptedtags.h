#pragma once

// A scripted tag library "mytags" in an exporter folder, which is one of the template engine's
// plug-in paths: the block tag {% box %}...{% done %} renders its body in brackets (its end tag
// does not start with "end", so no scan before the engine sees the nesting), {% echo word %}
// without a body renders the word, {% raise error %} and {% raise text %} throw an Error and
// the text oops from their render, and {% logit %} throws an Error whatever it is given. The
// factory of {% bare %} is logit's node itself, which makes no node.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

inline bool writeScriptedTagLibrary(const QString &exporterFolder)
{
    static const QByteArray library =
        "var BoxNode = function(list) {\n"
        "  this.list = list;\n"
        "  this.render = function(context) { return \"[\" + context.render(this.list) + \"]\"; };\n"
        "};\n"
        "function BoxFactory(tagContent, parser) {\n"
        "  var node = new Node(\"BoxNode\");\n"
        "  var list = parser.parse(node, \"done\");\n"
        "  parser.removeNextToken();\n"
        "  node.setNodeList(\"list\", list);\n"
        "  return node;\n"
        "}\n"
        "Library.addFactory(\"BoxFactory\", \"box\");\n"
        "var EchoNode = function(word) {\n"
        "  this.word = word;\n"
        "  this.render = function(context) { return this.word; };\n"
        "};\n"
        "function EchoFactory(tagContent, parser) {\n"
        "  return new Node(\"EchoNode\", tagContent.split(\" \")[1]);\n"
        "}\n"
        "Library.addFactory(\"EchoFactory\", \"echo\");\n"
        "var RaiseNode = function(what) {\n"
        "  this.what = what;\n"
        "  this.render = function(context) { if (this.what == \"error\") throw new Error(\"broken\"); throw \"oops\"; };\n"
        "};\n"
        "function RaiseFactory(tagContent, parser) {\n"
        "  return new Node(\"RaiseNode\", tagContent.split(\" \")[1]);\n"
        "}\n"
        "Library.addFactory(\"RaiseFactory\", \"raise\");\n"
        "var LogNode = function() { this.render = function(c) { throw new Error(\"boom\"); }; };\n"
        "function LogFactory(tagContent, parser) { return new Node(\"LogNode\"); }\n"
        "Library.addFactory(\"LogFactory\", \"logit\");\n"
        "Library.addFactory(\"LogNode\", \"bare\");\n";
    const QString folder = exporterFolder + QStringLiteral("/grantlee/5.3");
    QFile file(folder + QStringLiteral("/mytags.qs"));
    return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(library) == library.size() && file.flush();
}
