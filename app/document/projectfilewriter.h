#ifndef PROJECTFILEWRITER_H
#define PROJECTFILEWRITER_H

#include "projectvisitortraverse.h"

#include <QChar>
#include <QDataStream>
#include <QDir>
#include <QVariantHash>

class Fixture;

// Writes a document as a project file of version 5, or one fixture section as the copy payload.
// Short-lived: one object serves one write.
class ProjectFileWriter : public ProjectVisitorTraverse
{
public:
    ProjectFileWriter();
    ~ProjectFileWriter();

    // Replaces the file only when everything was written; false (and the document stays
    // modified) otherwise.
    bool write(const QString &fileName, ElementListModel *document);
    // The operating system's reason for the last failed write.
    QString errorString() const { return m_errorString; }
    // Where the last failed write left the file without its earlier content: what it holds and
    // the copy that keeps the earlier content; empty when the file is as it was.
    QString notPutBackText() const { return m_notPutBack; }
    void writeToData(QByteArray &data, Fixture *fixture);

    void visitPolygon(FixturePolygon *polygon) override;
    void visitCircle(FixtureCircle *circle) override;
    void visitElement(Element *element) override;
    void visitModel(ElementListModel *model) override;

    void writeFixtureHeader(Fixture *fixture, QChar kind);
    void writeRelativePaths(const QString &key, QVariantHash &values) const;

private:
    QDataStream m_stream;
    QDir m_projectFolder;
    QString m_errorString;
    QString m_notPutBack;
};

#endif
