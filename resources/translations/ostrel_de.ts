<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>ExporterRegistry</name>
    <message>
        <source>No exporters found. Please try to reinstall Ostrel.</source>
        <translation>Keine Exporter gefunden. Bitte installieren Sie Ostrel neu.</translation>
    </message>
    <message>
        <source>Failed to load exporter &apos;%1&apos;:
%2</source>
        <translation>Der Exporter &apos;%1&apos; konnte nicht geladen werden:
%2</translation>
    </message>
    <message>
        <source>File was created using unknown exporter %1. Please install this exporter.</source>
        <translation>Die Datei wurde mit dem unbekannten Exporter %1 erstellt. Bitte installieren Sie diesen Exporter.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>MissingSpriteResolver</name>
    <message>
        <source>Select search path</source>
        <translation>Suchpfad auswählen</translation>
    </message>
    <message>
        <source>Sprites not found</source>
        <translation>Sprites nicht gefunden</translation>
    </message>
    <message>
        <source>Failed to load following sprite images:</source>
        <translation>Folgende Sprite-Bilder konnten nicht geladen werden:</translation>
    </message>
    <message>
        <source>Search...</source>
        <translation>Suchen...</translation>
    </message>
    <message>
        <source>Remove from project</source>
        <translation>Aus dem Projekt entfernen</translation>
    </message>
    <message>
        <source>Continue without sprite</source>
        <translation>Ohne Sprite fortfahren</translation>
    </message>
    <message>
        <source>: removed sprite </source>
        <translation>: Sprite entfernt </translation>
    </message>
    <message>
        <source>: Updated file path </source>
        <translation>: Dateipfad aktualisiert </translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Zusammenfassung</translation>
    </message>
    <message>
        <source>Following changes have been made:</source>
        <translation>Folgende Änderungen wurden vorgenommen:</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortfahren</translation>
    </message>
</context>
<context>
    <name>OstrelApplication</name>
    <message>
        <source>Exporter error</source>
        <translation>Exporter-Fehler</translation>
    </message>
</context>
<context>
    <name>ProjectFileReader</name>
    <message>
        <source>Failed to open file %1</source>
        <translation>Die Datei %1 konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Unknown file format in %1</source>
        <translation>Unbekanntes Dateiformat in %1</translation>
    </message>
    <message>
        <source>Your Ostrel is to old to open
this file. Please update!</source>
        <translation>Ihr Ostrel ist zu alt, um
diese Datei zu öffnen. Bitte aktualisieren Sie!</translation>
    </message>
    <message>
        <source>Can&apos;t read file: Body section version is %1</source>
        <translation>Datei kann nicht gelesen werden: Der Body-Abschnitt hat Version %1</translation>
    </message>
    <message>
        <source>Can&apos;t read file: Fixture section version is %1</source>
        <translation>Datei kann nicht gelesen werden: Der Fixture-Abschnitt hat Version %1</translation>
    </message>
    <message>
        <source>Can&apos;t read file: Unknown fixture kind %1</source>
        <translation>Datei kann nicht gelesen werden: Unbekannte Fixture-Art %1</translation>
    </message>
    <message>
        <source>Can&apos;t read file: Polygon section version is %1</source>
        <translation>Datei kann nicht gelesen werden: Der Polygon-Abschnitt hat Version %1</translation>
    </message>
    <message>
        <source>Can&apos;t read file: Circle section version is %1</source>
        <translation>Datei kann nicht gelesen werden: Der Kreis-Abschnitt hat Version %1</translation>
    </message>
</context>
<context>
    <name>Publisher</name>
    <message>
        <source>Failed to write %1: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>the file name leaves the output folder</source>
        <translation>der Dateiname führt aus dem Ausgabeordner hinaus</translation>
    </message>
    <message>
        <source>The project has no exporter. Please choose an exporter before publishing.</source>
        <translation>Das Projekt hat keinen Exporter. Bitte wählen Sie vor dem Veröffentlichen einen Exporter.</translation>
    </message>
    <message>
        <source>no output folder given</source>
        <translation>kein Ausgabeordner angegeben</translation>
    </message>
</context>
<context>
    <name>UndoGenericValueChange</name>
    <message>
        <source>value change (%1)</source>
        <translation>Wertänderung (%1)</translation>
    </message>
</context>
</TS>
