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
    // "Failed to write <file>: <reason>" for the last write when it failed, followed, where it
    // left the file without its earlier content, by a line that says what the file holds and
    // where its earlier content is; empty when the last write succeeded.
    QString failureText() const { return m_failureText; }
    // After a write: the lines that name copies of the file's earlier content that earlier
    // writes, ended before their end, left; empty without any.
    QString backupsText() const { return m_backupsText; }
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
    QString m_failureText;
    QString m_backupsText;
};

#endif
