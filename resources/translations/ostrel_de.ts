<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CommandLine</name>
    <message>
        <source>Stopped by %1 once the published files were written.</source>
        <translation>Durch %1 beendet, nachdem die veröffentlichten Dateien geschrieben waren.</translation>
    </message>
    <message>
        <source>Stopped by %1: nothing was published.</source>
        <translation>Durch %1 beendet: nichts wurde veröffentlicht.</translation>
    </message>
</context>
<context>
    <name>ConvexDecomposition</name>
    <message>
        <source>The vertex (%1, %2) lies too far out: the convex decomposition takes coordinates up to %3 pixels from the origin.</source>
        <translation>Der Eckpunkt (%1, %2) liegt zu weit außen: Die konvexe Zerlegung nimmt Koordinaten bis %3 Pixel vom Ursprung.</translation>
    </message>
</context>
<context>
    <name>ElementList</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Sprites</source>
        <translation>Sprites</translation>
    </message>
    <message>
        <source>filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation>Bild öffnen</translation>
    </message>
    <message>
        <source>Image Files (*.png *.jpg *.bmp)</source>
        <translation>Bilddateien (*.png *.jpg *.bmp)</translation>
    </message>
</context>
<context>
    <name>ExportSettings</name>
    <message>
        <source>Exporter</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;%1&quot;&gt;Download loader code&lt;/a&gt; </source>
        <translation>&lt;a href=&quot;%1&quot;&gt;Loader-Code herunterladen&lt;/a&gt; </translation>
    </message>
</context>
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
    <name>ExporterTemplateLoader</name>
    <message>
        <source>the template %1 includes or extends itself: %2</source>
        <translation>die Vorlage %1 bindet sich selbst ein oder erweitert sich selbst: %2</translation>
    </message>
    <message>
        <source>the template %1 is nested deeper than %2 levels: %3</source>
        <translation>die Vorlage %1 ist tiefer als %2 Ebenen verschachtelt: %3</translation>
    </message>
    <message>
        <source>Can&apos;t read %1: it is larger than %2 MiB</source>
        <translation>%1 kann nicht gelesen werden: die Datei ist größer als %2 MiB</translation>
    </message>
    <message>
        <source>Can&apos;t read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>the template %1 nests its tags more than %2 levels deep</source>
        <translation>die Vorlage %1 verschachtelt ihre Tags mehr als %2 Ebenen tief</translation>
    </message>
    <message>
        <source>the template %1 nests its tags %2 levels deep, %3 with the templates that include or extend it, more than %4: %5</source>
        <translation>die Vorlage %1 verschachtelt ihre Tags %2 Ebenen tief, %3 mit den Vorlagen, die sie einbinden oder erweitern, mehr als %4: %5</translation>
    </message>
    <message>
        <source>the template %1 names the tag library %2 by a path</source>
        <translation>die Vorlage %1 nennt die Tag-Bibliothek %2 mit einem Pfad</translation>
    </message>
</context>
<context>
    <name>ImageDetails</name>
    <message>
        <source>Filename</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>Anchor point:</source>
        <translation>Ankerpunkt:</translation>
    </message>
    <message>
        <source>Pixel</source>
        <translation>Pixel</translation>
    </message>
    <message>
        <source>Relative</source>
        <translation>Relativ</translation>
    </message>
    <message>
        <source>Predefined</source>
        <translation>Vordefiniert</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Images (*.png *.xpm *.jpg)</source>
        <translation>Bilder (*.png *.xpm *.jpg)</translation>
    </message>
</context>
<context>
    <name>ImageFile</name>
    <message>
        <source>it is not a readable image (%1)</source>
        <translation>es ist kein lesbares Bild (%1)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Earlier content kept</source>
        <translation>Früherer Inhalt aufbewahrt</translation>
    </message>
    <message>
        <source>Waiting for the files to be written ...</source>
        <translation>Warten, bis die Dateien geschrieben sind ...</translation>
    </message>
    <message>
        <source>Publish cancelled: no file was changed</source>
        <translation>Veröffentlichen abgebrochen: keine Datei wurde geändert</translation>
    </message>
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
        <source>&amp;Publish</source>
        <translation>&amp;Veröffentlichen</translation>
    </message>
    <message>
        <source>Publish shapes</source>
        <translation>Formen veröffentlichen</translation>
    </message>
    <message>
        <source>Publish As</source>
        <translation>Veröffentlichen unter</translation>
    </message>
    <message>
        <source>Add sprites</source>
        <translation>Sprites hinzufügen</translation>
    </message>
    <message>
        <source>Add a new sprite</source>
        <translation>Ein neues Sprite hinzufügen</translation>
    </message>
    <message>
        <source>Remove sprite</source>
        <translation>Sprite entfernen</translation>
    </message>
    <message>
        <source>Remove selected sprites</source>
        <translation>Ausgewählte Sprites entfernen</translation>
    </message>
    <message>
        <source>Clone sprite</source>
        <translation>Sprite klonen</translation>
    </message>
    <message>
        <source>Duplicate selected sprites</source>
        <translation>Ausgewählte Sprites duplizieren</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Publish file</source>
        <translation>Datei veröffentlichen</translation>
    </message>
    <message>
        <source>Opening project...</source>
        <translation>Projekt wird geöffnet...</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 existiert bereits.
Möchten Sie die Datei ersetzen?</translation>
    </message>
    <message>
        <source>Sprites not added</source>
        <translation>Sprites nicht hinzugefügt</translation>
    </message>
    <message>
        <source>These files were not added because they cannot be read as images:</source>
        <translation>Diese Dateien wurden nicht hinzugefügt, weil sie sich nicht als Bilder lesen lassen:</translation>
    </message>
    <message>
        <source>Publish failed</source>
        <translation>Veröffentlichen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Data written to &quot;%1&quot;</source>
        <translation>Daten geschrieben nach &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Published with warnings</source>
        <translation>Mit Warnungen veröffentlicht</translation>
    </message>
    <message>
        <source>The files are still being written ...</source>
        <translation>Die Dateien werden noch geschrieben ...</translation>
    </message>
    <message>
        <source>&quot;%1&quot; does not answer.</source>
        <translation>&quot;%1&quot; antwortet nicht.</translation>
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
    <name>Preferences</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Editor</source>
        <translation>Editor</translation>
    </message>
    <message>
        <source>Grid colors    </source>
        <translation>Rasterfarben    </translation>
    </message>
    <message>
        <source>Exporters</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>Custom exporter directory:</source>
        <translation>Eigenes Exporter-Verzeichnis:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Please restart Ostrel if you change this. Currently exporters are only read during startup.</source>
        <translation>Bitte starten Sie Ostrel neu, wenn Sie diese Einstellung ändern. Exporter werden derzeit nur beim Programmstart eingelesen.</translation>
    </message>
    <message>
        <source>Updates &amp;&amp; Privacy</source>
        <translation>Updates &amp;&amp; Datenschutz</translation>
    </message>
    <message>
        <source>Ostrel updates</source>
        <translation>Ostrel-Updates</translation>
    </message>
    <message>
        <source>Automatically check for updates    </source>
        <translation>Automatisch nach Updates suchen    </translation>
    </message>
    <message>
        <source>Include beta updates</source>
        <translation>Auch Beta-Updates berücksichtigen</translation>
    </message>
    <message>
        <source>&lt;b&gt;Please help us to improve Ostrel!&lt;/b&gt;
&lt;p&gt;We&apos;d like to improve Ostrel - making it a better tool for you.&lt;br&gt;
To do this we need some more information about how people are using our tools.&lt;/p&gt;
&lt;p&gt;By enabling this option you agree to transmit the following data.
As you see no private or personal data is transferred:&lt;/p&gt;
&lt;ul&gt;
&lt;li&gt;Exporter name&lt;/li&gt;
&lt;li&gt;Number of sprites&lt;/li&gt;
&lt;li&gt;A random user identifier (%1)&lt;/li&gt;
&lt;li&gt;Do not track status&lt;/li&gt;
&lt;/ul&gt;
&lt;p&gt;Please check our &lt;a href=&quot;%2&quot;&gt;privacy policy&lt;/a&gt; for details.&lt;/p&gt;</source>
        <translation>&lt;b&gt;Bitte helfen Sie uns, Ostrel zu verbessern!&lt;/b&gt;
&lt;p&gt;Wir möchten Ostrel weiterentwickeln und zu einem noch besseren Werkzeug für Sie machen.&lt;br&gt;
Dazu brauchen wir etwas mehr Informationen darüber, wie unsere Werkzeuge genutzt werden.&lt;/p&gt;
&lt;p&gt;Wenn Sie diese Option aktivieren, stimmen Sie der Übermittlung der folgenden Daten zu.
Wie Sie sehen, werden keine privaten oder persönlichen Daten übertragen:&lt;/p&gt;
&lt;ul&gt;
&lt;li&gt;Name des Exporters&lt;/li&gt;
&lt;li&gt;Anzahl der Sprites&lt;/li&gt;
&lt;li&gt;Eine zufällige Benutzerkennung (%1)&lt;/li&gt;
&lt;li&gt;Do-Not-Track-Status&lt;/li&gt;
&lt;/ul&gt;
&lt;p&gt;Einzelheiten finden Sie in unserer &lt;a href=&quot;%2&quot;&gt;Datenschutzerklärung&lt;/a&gt;.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Enable data collection</source>
        <translation>Datenerfassung aktivieren</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ProjectFileReader</name>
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
    <message>
        <source>Failed to open file %1: %2</source>
        <translation>Die Datei %1 konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Failed to open file %1: the project file is damaged or cut short.</source>
        <translation>Die Datei %1 konnte nicht geöffnet werden: Die Projektdatei ist beschädigt oder unvollständig.</translation>
    </message>
    <message>
        <source>Failed to open file %1: body &quot;%2&quot;: the anchor point is not a finite number.</source>
        <translation>Die Datei %1 konnte nicht geöffnet werden: Body &quot;%2&quot;: Der Ankerpunkt ist keine endliche Zahl.</translation>
    </message>
    <message>
        <source>Failed to open file %1: body &quot;%2&quot;, fixture %3: a coordinate is not a finite number.</source>
        <translation>Die Datei %1 konnte nicht geöffnet werden: Body &quot;%2&quot;, Fixture %3: Eine Koordinate ist keine endliche Zahl.</translation>
    </message>
    <message>
        <source>Failed to open file %1: body &quot;%2&quot;, fixture %3: the circle radius is negative.</source>
        <translation>Die Datei %1 konnte nicht geöffnet werden: Body &quot;%2&quot;, Fixture %3: Der Kreisradius ist negativ.</translation>
    </message>
    <message>
        <source>Failed to open file %1: it is larger than %2 MiB</source>
        <translation>Die Datei %1 konnte nicht geöffnet werden: sie ist größer als %2 MiB</translation>
    </message>
</context>
<context>
    <name>PublishWindowSide</name>
    <message>
        <source>Publishing %1</source>
        <translation>%1 wird veröffentlicht</translation>
    </message>
    <message>
        <source>Building the data: body %1 of %2</source>
        <translation>Daten werden erstellt: Body %1 von %2</translation>
    </message>
    <message>
        <source>Rendering the template %1...</source>
        <translation>Vorlage %1 wird ausgegeben...</translation>
    </message>
    <message>
        <source>Writing the files ...</source>
        <translation>Die Dateien werden geschrieben ...</translation>
    </message>
</context>
<context>
    <name>PublishedPieces</name>
    <message>
        <source>Cannot publish body &quot;%1&quot;, fixture %2: %3</source>
        <translation>Der Body &quot;%1&quot;, Fixture %2, kann nicht veröffentlicht werden: %3</translation>
    </message>
    <message>
        <source>body &quot;%1&quot;, fixture %2: </source>
        <translation>Body &quot;%1&quot;, Fixture %2: </translation>
    </message>
    <message>
        <source>the convex pieces do not cover the outline (does it cross itself?)</source>
        <translation>die konvexen Teile decken den Umriss nicht ab (überschneidet er sich selbst?)</translation>
    </message>
    <message>
        <source>the outline is flat or too thin for the physics engine; it is published without convex pieces</source>
        <translation>der Umriss ist flach oder zu dünn für die Physik-Engine; er wird ohne konvexe Teile veröffentlicht</translation>
    </message>
    <message>
        <source>the convex pieces leave out %1 px² (%2 % of the outline), parts finer than the physics engine can hold</source>
        <translation>die konvexen Teile lassen %1 px² aus (%2 % des Umrisses), Teile feiner, als die Physik-Engine sie halten kann</translation>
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
        <source>the file name holds a NUL character, which no file name can hold</source>
        <translation>der Dateiname enthält ein NUL-Zeichen, das kein Dateiname enthalten kann</translation>
    </message>
    <message>
        <source>The project has no exporter. Please choose an exporter before publishing.</source>
        <translation>Das Projekt hat keinen Exporter. Bitte wählen Sie vor dem Veröffentlichen einen Exporter.</translation>
    </message>
    <message>
        <source>no output folder given</source>
        <translation>kein Ausgabeordner angegeben</translation>
    </message>
    <message>
        <source>a value of the project cannot be handed to the template engine</source>
        <translation>ein Wert des Projekts kann nicht an die Vorlagen-Engine übergeben werden</translation>
    </message>
    <message>
        <source>%1 is written as a file by the same publish</source>
        <translation>%1 wird von derselben Veröffentlichung als Datei geschrieben</translation>
    </message>
    <message>
        <source>it is the folder of %1 in the same publish</source>
        <translation>es ist der Ordner von %1 in derselben Veröffentlichung</translation>
    </message>
    <message>
        <source>&quot;%1&quot; does not answer.</source>
        <translation>&quot;%1&quot; antwortet nicht.</translation>
    </message>
</context>
<context>
    <name>RenderProcess</name>
    <message>
        <source>The template engine could not be started to render %1: %2</source>
        <translation>Die Vorlagen-Engine konnte zum Rendern von %1 nicht gestartet werden: %2</translation>
    </message>
    <message>
        <source>The template engine stopped while rendering %1: it crashed (signal %2)</source>
        <translation>Die Vorlagen-Engine brach beim Rendern von %1 ab: sie ist abgestürzt (Signal %2)</translation>
    </message>
    <message>
        <source>The template engine stopped while rendering %1: it ended with exit code %2</source>
        <translation>Die Vorlagen-Engine brach beim Rendern von %1 ab: sie endete mit dem Exit-Code %2</translation>
    </message>
    <message>
        <source>The template engine stopped while rendering %1: it failed with an unexpected error (%2)</source>
        <translation>Die Vorlagen-Engine brach beim Rendern von %1 ab: sie scheiterte an einem unerwarteten Fehler (%2)</translation>
    </message>
    <message>
        <source>The template engine stopped while rendering %1: it ran out of memory (%2)</source>
        <translation>Die Vorlagen-Engine brach beim Rendern von %1 ab: ihr Speicher reichte nicht aus (%2)</translation>
    </message>
    <message>
        <source>The template engine stopped while rendering %1: it ran out of stack space (%2)</source>
        <translation>Die Vorlagen-Engine brach beim Rendern von %1 ab: ihr Stapelspeicher reichte nicht aus (%2)</translation>
    </message>
    <message>
        <source>The template engine stopped while rendering %1: it used up its processor time (%2 s)</source>
        <translation>Die Vorlagen-Engine brach beim Rendern von %1 ab: ihre Rechenzeit war aufgebraucht (%2 s)</translation>
    </message>
    <message>
        <source>The template engine stopped while rendering %1: its answer could not be read</source>
        <translation>Die Vorlagen-Engine brach beim Rendern von %1 ab: ihre Antwort war nicht lesbar</translation>
    </message>
</context>
<context>
    <name>ShapeEditor</name>
    <message>
        <source>Add circle</source>
        <translation>Kreis hinzufügen</translation>
    </message>
    <message>
        <source>+P</source>
        <translation>+P</translation>
    </message>
    <message>
        <source>Add polygon</source>
        <translation>Polygon hinzufügen</translation>
    </message>
    <message>
        <source>Shape tracer</source>
        <translation>Umrisserkennung</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Delete polygon</source>
        <translation>Polygon löschen</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Flip horizontaly</source>
        <translation>Horizontal spiegeln</translation>
    </message>
    <message>
        <source>Flip vertically</source>
        <translation>Vertikal spiegeln</translation>
    </message>
    <message>
        <source>x:</source>
        <translation>x:</translation>
    </message>
    <message>
        <source>y:</source>
        <translation>y:</translation>
    </message>
</context>
<context>
    <name>ShapePolygon</name>
    <message>
        <source>&amp;Delete vertex</source>
        <translation>Eckpunkt &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Add vertex</source>
        <translation>Eckpunkt &amp;hinzufügen</translation>
    </message>
</context>
<context>
    <name>SideBar</name>
    <message>
        <source>Exporter</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>Global</source>
        <translation>Global</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>Body</source>
        <translation>Body</translation>
    </message>
    <message>
        <source>Fixture</source>
        <translation>Fixture</translation>
    </message>
</context>
<context>
    <name>TemplateData</name>
    <message>
        <source>no image is loaded</source>
        <translation>es ist kein Bild geladen</translation>
    </message>
    <message>
        <source>Cannot publish body &quot;%1&quot;: the image &quot;%2&quot; cannot be read (%3) and the project stores no valid size for it.</source>
        <translation>Der Body &quot;%1&quot; kann nicht veröffentlicht werden: Das Bild &quot;%2&quot; lässt sich nicht lesen (%3), und das Projekt speichert keine gültige Größe dafür.</translation>
    </message>
    <message>
        <source>Cannot publish body &quot;%1&quot;: its anchor point is not a finite number.</source>
        <translation>Der Body &quot;%1&quot; kann nicht veröffentlicht werden: Sein Ankerpunkt ist keine endliche Zahl.</translation>
    </message>
    <message>
        <source>Cannot publish body &quot;%1&quot;, fixture %2: a coordinate is not a finite number.</source>
        <translation>Der Body &quot;%1&quot;, Fixture %2, kann nicht veröffentlicht werden: Eine Koordinate ist keine endliche Zahl.</translation>
    </message>
    <message>
        <source>Cannot publish: the project&apos;s value &quot;%1&quot; is not a finite number.</source>
        <translation>Veröffentlichen nicht möglich: Der Projektwert &quot;%1&quot; ist keine endliche Zahl.</translation>
    </message>
    <message>
        <source>Cannot publish body &quot;%1&quot;: its value &quot;%2&quot; is not a finite number.</source>
        <translation>Der Body &quot;%1&quot; kann nicht veröffentlicht werden: Sein Wert &quot;%2&quot; ist keine endliche Zahl.</translation>
    </message>
    <message>
        <source>Cannot publish body &quot;%1&quot;, fixture %2: its value &quot;%3&quot; is not a finite number.</source>
        <translation>Der Body &quot;%1&quot;, Fixture %2, kann nicht veröffentlicht werden: Sein Wert &quot;%3&quot; ist keine endliche Zahl.</translation>
    </message>
</context>
<context>
    <name>TracerDialog</name>
    <message>
        <source>Tracer</source>
        <translation>Umrisserkennung</translation>
    </message>
    <message>
        <source>Tolerance</source>
        <translation>Toleranz</translation>
    </message>
    <message>
        <source>Transparency threshold</source>
        <translation>Transparenzschwelle</translation>
    </message>
    <message>
        <source>Trace mode</source>
        <translation>Erkennungsmodus</translation>
    </message>
    <message>
        <source>Animation phase</source>
        <translation>Animationsphase</translation>
    </message>
    <message>
        <source>Frame mode</source>
        <translation>Frame-Modus</translation>
    </message>
    <message>
        <source>Vertexes</source>
        <translation>Eckpunkte</translation>
    </message>
    <message>
        <source>%1 (no shape)</source>
        <translation>%1 (keine Form)</translation>
    </message>
</context>
<context>
    <name>UndoGenericValueChange</name>
    <message>
        <source>value change (%1)</source>
        <translation>Wertänderung (%1)</translation>
    </message>
</context>
<context>
    <name>ZoomWidget</name>
    <message>
        <source>Zoom:</source>
        <translation>Zoom:</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom 1:1</source>
        <translation>Zoom 1:1</translation>
    </message>
    <message>
        <source>Zoom Fit</source>
        <translation>Einpassen</translation>
    </message>
    <message>
        <source>Auto Zoom</source>
        <translation>Automatischer Zoom</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>in</source>
        <translation>vergrößern</translation>
    </message>
    <message>
        <source>out</source>
        <translation>verkleinern</translation>
    </message>
    <message>
        <source>fit</source>
        <translation>einpassen</translation>
    </message>
    <message>
        <source>Wheel</source>
        <translation>Mausrad</translation>
    </message>
    <message>
        <source>continuous</source>
        <translation>stufenlos</translation>
    </message>
    <message>
        <source>Pan</source>
        <translation>Verschieben</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Leertaste</translation>
    </message>
    <message>
        <source>Drag</source>
        <translation>Ziehen</translation>
    </message>
    <message>
        <source>pan view</source>
        <translation>Ansicht verschieben</translation>
    </message>
</context>
</TS>
