<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>About</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
</context>
<context>
    <name>FileTools</name>
    <message>
        <source>Failed to load %1: %2</source>
        <translation>%1 konnte nicht geladen werden: %2</translation>
    </message>
    <message>
        <source>Failed to read %1: %2</source>
        <translation>%1 konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Failed to write %1: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>GApplication</name>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>&amp;New project</source>
        <translation>&amp;Neues Projekt</translation>
    </message>
    <message>
        <source>Create a new project</source>
        <translation>Ein neues Projekt anlegen</translation>
    </message>
    <message>
        <source>&amp;Open project...</source>
        <translation>Projekt ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>Open an existing project</source>
        <translation>Ein vorhandenes Projekt öffnen</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>Einstellungen...</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Das Programm beenden</translation>
    </message>
    <message>
        <source>&amp;About %1</source>
        <translation>&amp;Über %1</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>Informationen über das Programm anzeigen</translation>
    </message>
    <message>
        <source>Documentation...</source>
        <translation>Dokumentation...</translation>
    </message>
    <message>
        <source>Documentation</source>
        <translation>Dokumentation</translation>
    </message>
    <message>
        <source>Tutorials...</source>
        <translation>Tutorials...</translation>
    </message>
    <message>
        <source>Tutorials</source>
        <translation>Tutorials</translation>
    </message>
    <message>
        <source>License Agreements...</source>
        <translation>Lizenzvereinbarungen...</translation>
    </message>
    <message>
        <source>License Agreements</source>
        <translation>Lizenzvereinbarungen</translation>
    </message>
    <message>
        <source>Acknowledgements...</source>
        <translation>Danksagungen...</translation>
    </message>
    <message>
        <source>Acknowledgements</source>
        <translation>Danksagungen</translation>
    </message>
    <message>
        <source>Send feedback ...</source>
        <translation>Feedback senden ...</translation>
    </message>
    <message>
        <source>Feedback</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>Send feedback, feature requests, bug reports</source>
        <translation>Feedback, Wünsche und Fehlerberichte senden</translation>
    </message>
    <message>
        <source>Check for updates ...</source>
        <translation>Nach Updates suchen ...</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Caught unhandled error:&lt;br/&gt;%1&lt;br/&gt;</source>
        <translation>Unbehandelter Fehler:&lt;br/&gt;%1&lt;br/&gt;</translation>
    </message>
    <message>
        <source>Please report to </source>
        <translation>Bitte melden Sie ihn an </translation>
    </message>
    <message>
        <source>Caught unhandled exception:&lt;br/&gt;%1&lt;br/&gt;</source>
        <translation>Unbehandelte Ausnahme:&lt;br/&gt;%1&lt;br/&gt;</translation>
    </message>
    <message>
        <source>Caught unhandled exception of unknown type. Please report to </source>
        <translation>Unbehandelte Ausnahme unbekannten Typs. Bitte melden Sie sie an </translation>
    </message>
    <message>
        <source>Critical Exception</source>
        <translation>Kritischer Fehler</translation>
    </message>
    <message>
        <source>untitled document</source>
        <translation>unbenanntes Dokument</translation>
    </message>
</context>
<context>
    <name>GBitEditor</name>
    <message>
        <source>Bit&apos;s name</source>
        <translation>Name des Bits</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Inv.</source>
        <translation>Inv.</translation>
    </message>
</context>
<context>
    <name>GFileDialog</name>
    <message>
        <source>All known types (%1)</source>
        <translation>Alle bekannten Typen (%1)</translation>
    </message>
    <message>
        <source>All files (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
</context>
<context>
    <name>GListDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Something happened:</source>
        <translation>Es ist etwas passiert:</translation>
    </message>
</context>
<context>
    <name>GMainWindow</name>
    <message>
        <source>&amp;Save project</source>
        <translation>Projekt &amp;speichern</translation>
    </message>
    <message>
        <source>Save the project to disk</source>
        <translation>Das Projekt auf die Festplatte speichern</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>Save the project under a new name</source>
        <translation>Das Projekt unter einem neuen Namen speichern</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Close project</source>
        <translation>Projekt schließen</translation>
    </message>
    <message>
        <source>Open recent</source>
        <translation>Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>The project could not be saved to %1.</source>
        <translation>Das Projekt konnte nicht als %1 gespeichert werden.</translation>
    </message>
    <message>
        <source>Save failed</source>
        <translation>Speichern fehlgeschlagen</translation>
    </message>
    <message>
        <source>Save project</source>
        <translation>Projekt speichern</translation>
    </message>
    <message>
        <source>The document has been modified.</source>
        <translation>Das Dokument wurde geändert.</translation>
    </message>
    <message>
        <source>Do you want to save your changes?</source>
        <translation>Möchten Sie Ihre Änderungen speichern?</translation>
    </message>
</context>
<context>
    <name>GProgressDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
</TS>
