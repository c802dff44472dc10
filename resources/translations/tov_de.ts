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
    <name>AutoUpdater</name>
    <message>
        <source>Failed to start update</source>
        <translation>Das Update konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>Failed to start:
%1</source>
        <translation>Start fehlgeschlagen:
%1</translation>
    </message>
</context>
<context>
    <name>BoundedReplyBody</name>
    <message>
        <source>The answer is larger than %1.</source>
        <translation>Die Antwort ist größer als %1.</translation>
    </message>
    <message>
        <source>The server did not answer in time.</source>
        <translation>Der Server hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>The transfer stalled.</source>
        <translation>Die Übertragung ist ins Stocken geraten.</translation>
    </message>
    <message>
        <source>The request was redirected to an address that is not allowed: %1</source>
        <translation>Die Anfrage wurde an eine nicht erlaubte Adresse umgeleitet: %1</translation>
    </message>
    <message>
        <source>Too many redirects</source>
        <translation>Zu viele Umleitungen</translation>
    </message>
    <message>
        <source>The server answered with status %1.</source>
        <translation>Der Server hat mit Status %1 geantwortet.</translation>
    </message>
    <message>
        <source>The server&apos;s answer is too long.</source>
        <translation>Die Antwort des Servers ist zu lang.</translation>
    </message>
    <message>
        <source>The update is larger than %1.</source>
        <translation>Das Update ist größer als %1.</translation>
    </message>
    <message>
        <source>The message was redirected to an address that is not allowed: %1</source>
        <translation>Die Nachricht wurde an eine nicht zulässige Adresse weitergeleitet: %1</translation>
    </message>
    <message>
        <source>The download was redirected to an address that is not allowed: %1</source>
        <translation>Der Download wurde an eine nicht zulässige Adresse umgeleitet: %1</translation>
    </message>
    <message>
        <source>The server answered with a redirect that cannot be followed (status %1).</source>
        <translation>Der Server hat mit einer Weiterleitung geantwortet, der nicht gefolgt werden kann (Status %1).</translation>
    </message>
    <message>
        <source>The server answered with a redirect without an address (status %1).</source>
        <translation>Der Server hat mit einer Weiterleitung ohne Adresse geantwortet (Status %1).</translation>
    </message>
    <message>
        <source>The server answered with a redirect to an address that cannot be read (status %1): %2</source>
        <translation>Der Server hat mit einer Weiterleitung an eine unlesbare Adresse geantwortet (Status %1): %2</translation>
    </message>
    <message>
        <source>The update is offered at an address that is not allowed: %1</source>
        <translation>Das Update wird an einer nicht zulässigen Adresse angeboten: %1</translation>
    </message>
    <message>
        <source>The server named an address that is not allowed: %1</source>
        <translation>Der Server hat eine nicht zulässige Adresse genannt: %1</translation>
    </message>
</context>
<context>
    <name>DirectoryScanner</name>
    <message>
        <source>Scanning directory &apos;%1&apos;</source>
        <translation>Verzeichnis &apos;%1&apos; wird durchsucht</translation>
    </message>
</context>
<context>
    <name>DownloadDialog</name>
    <message>
        <source>Downloading update</source>
        <translation>Update wird heruntergeladen</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Downloading %1</source>
        <translation>%1 wird heruntergeladen</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>Download fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to verify download</source>
        <translation>Der Download konnte nicht überprüft werden</translation>
    </message>
    <message>
        <source>Please try again later. If the problem persists, please contact %1.</source>
        <translation>Bitte versuchen Sie es später erneut. Wenn das Problem weiterhin besteht, wenden Sie sich bitte an %1.</translation>
    </message>
    <message>
        <source>Failed to save update</source>
        <translation>Das Update konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Failed to write update to %1</source>
        <translation>Das Update konnte nicht nach %1 geschrieben werden</translation>
    </message>
    <message>
        <source>Failed to write update to %1: %2</source>
        <translation>Das Update konnte nicht nach %1 geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>DownloadSignature</name>
    <message>
        <source>Public key has invalid length</source>
        <translation>Der öffentliche Schlüssel hat eine ungültige Länge</translation>
    </message>
    <message>
        <source>Signature has invalid length</source>
        <translation>Die Signatur hat eine ungültige Länge</translation>
    </message>
    <message>
        <source>Private key has invalid length</source>
        <translation>Der private Schlüssel hat eine ungültige Länge</translation>
    </message>
    <message>
        <source>Failed to create ED25529 seed.</source>
        <translation>Der ED25529-Seed konnte nicht erzeugt werden.</translation>
    </message>
</context>
<context>
    <name>FeedbackDialog</name>
    <message>
        <source>By clicking &apos;Send&apos; you agree that the data entered above (including application name and version and operating system%1) is sent to and stored by us for answering your request. It is transmitted over an encrypted connection and processed according to our &lt;a href=&apos;%2&apos;&gt;privacy policy&lt;/a&gt;. You can withdraw your consent at any time with effect for the future.</source>
        <translation>Mit einem Klick auf &apos;Senden&apos; stimmen Sie zu, dass die oben eingegebenen Daten (einschließlich Name und Version des Programms sowie Betriebssystem%1) an uns gesendet und zur Beantwortung Ihrer Anfrage bei uns gespeichert werden. Sie werden über eine verschlüsselte Verbindung übertragen und gemäß unserer &lt;a href=&apos;%2&apos;&gt;Datenschutzerklärung&lt;/a&gt; verarbeitet. Sie können Ihre Einwilligung jederzeit mit Wirkung für die Zukunft widerrufen.</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Send Feedback</source>
        <translation>Feedback senden</translation>
    </message>
    <message>
        <source>What do you like, what can we do better?</source>
        <translation>Was gefällt Ihnen, was können wir besser machen?</translation>
    </message>
    <message>
        <source>Quick Feedback</source>
        <translation>Kurzes Feedback</translation>
    </message>
    <message>
        <source>Topic:</source>
        <translation>Thema:</translation>
    </message>
    <message>
        <source>Your question:</source>
        <translation>Ihre Frage:</translation>
    </message>
    <message>
        <source>Have you checked our &lt;a href=&apos;%1&apos;&gt;knowledge base&lt;/a&gt;?</source>
        <translation>Haben Sie schon in unserer &lt;a href=&apos;%1&apos;&gt;Wissensdatenbank&lt;/a&gt; nachgesehen?</translation>
    </message>
    <message>
        <source>Support Question</source>
        <translation>Supportanfrage</translation>
    </message>
    <message>
        <source>What feature would you like to see added or improved?</source>
        <translation>Welche Funktion sollen wir hinzufügen oder verbessern?</translation>
    </message>
    <message>
        <source>How important is this to you?</source>
        <translation>Wie wichtig ist Ihnen das?</translation>
    </message>
    <message>
        <source>Nice to have</source>
        <translation>Wäre schön</translation>
    </message>
    <message>
        <source>Very important</source>
        <translation>Sehr wichtig</translation>
    </message>
    <message>
        <source>Deal breaker</source>
        <translation>Unverzichtbar</translation>
    </message>
    <message>
        <source>Feature Request</source>
        <translation>Funktionswunsch</translation>
    </message>
    <message>
        <source>What did you expect to happen? What happened instead?</source>
        <translation>Was haben Sie erwartet? Was ist stattdessen passiert?</translation>
    </message>
    <message>
        <source>What steps will reproduce this problem?</source>
        <translation>Mit welchen Schritten lässt sich das Problem nachvollziehen?</translation>
    </message>
    <message>
        <source>This is a critical bug</source>
        <translation>Dies ist ein kritischer Fehler</translation>
    </message>
    <message>
        <source>Bug Report</source>
        <translation>Fehlerbericht</translation>
    </message>
    <message>
        <source>%1 crash reporter</source>
        <translation>Absturzbericht für %1</translation>
    </message>
    <message>
        <source>&lt;b&gt;Sorry, %1 crashed!&lt;/b&gt;&lt;br&gt;&lt;br&gt;Please describe what you did just before the crash. (optional)</source>
        <translation>&lt;b&gt;%1 ist leider abgestürzt!&lt;/b&gt;&lt;br&gt;&lt;br&gt;Bitte beschreiben Sie, was Sie unmittelbar vor dem Absturz getan haben. (optional)</translation>
    </message>
    <message>
        <source>You are sending the following information:</source>
        <translation>Sie senden die folgenden Informationen:</translation>
    </message>
    <message>
        <source>Include email address:</source>
        <translation>E-Mail-Adresse mitsenden:</translation>
    </message>
    <message>
        <source>Please add your mail address</source>
        <translation>Bitte geben Sie Ihre E-Mail-Adresse an</translation>
    </message>
    <message>
        <source>Please consider adding your mail address so I can answer your request.</source>
        <translation>Bitte geben Sie nach Möglichkeit Ihre E-Mail-Adresse an, damit ich Ihre Anfrage beantworten kann.</translation>
    </message>
    <message>
        <source>Sending message failed</source>
        <translation>Senden der Nachricht fehlgeschlagen</translation>
    </message>
    <message>
        <source>Sending feedback</source>
        <translation>Feedback wird gesendet</translation>
    </message>
    <message>
        <source>Sending feedback...</source>
        <translation>Feedback wird gesendet...</translation>
    </message>
    <message>
        <source>Compressed crash record (size %1)

Containing:
  - the signal that stopped the program and the address it hit
  - the call stack of the crashing thread
  - the program&apos;s load address and version
  - the process and thread numbers and the time of the crash
Does not contain project data!
</source>
        <translation>Komprimierter Absturzbericht (Größe %1)

Enthält:
  - das Signal, das das Programm beendet hat, und die Adresse, an der es auftrat
  - den Aufrufstapel des abgestürzten Threads
  - die Ladeadresse und Version des Programms
  - die Prozess- und Thread-Nummern und die Zeit des Absturzes
Enthält keine Projektdaten!
</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>%1 kB</source>
        <translation>%1 kB</translation>
    </message>
</context>
<context>
    <name>FileLook</name>
    <message>
        <source>&quot;%1&quot; does not answer.</source>
        <translation>&quot;%1&quot; antwortet nicht.</translation>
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
    <message>
        <source>the file does not exist</source>
        <translation>die Datei existiert nicht</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>not every byte could be written</source>
        <translation>nicht alle Bytes konnten geschrieben werden</translation>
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
    <message>
        <source>Settings not saved</source>
        <translation>Einstellungen nicht gespeichert</translation>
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
    <name>GComboBox</name>
    <message>
        <source>Value must not be empty</source>
        <translation>Der Wert darf nicht leer sein</translation>
    </message>
</context>
<context>
    <name>GDirectoryEdit</name>
    <message>
        <source>Open file selector</source>
        <translation>Dateiauswahl öffnen</translation>
    </message>
</context>
<context>
    <name>GDoubleComboBox</name>
    <message>
        <source>Value must be an floating point number</source>
        <translation>Der Wert muss eine Gleitkommazahl sein</translation>
    </message>
</context>
<context>
    <name>GFileAssociationHandlerLinux</name>
    <message>
        <source>Error in registering the file type</source>
        <translation>Fehler beim Registrieren des Dateityps</translation>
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
    <name>GFileNameEdit</name>
    <message>
        <source>Open file selector</source>
        <translation>Dateiauswahl öffnen</translation>
    </message>
</context>
<context>
    <name>GFrameworkSelector</name>
    <message>
        <source>Convert to framework</source>
        <translation>In Framework umwandeln</translation>
    </message>
    <message>
        <source>&lt;b&gt;Convert to framework:&lt;/b&gt;</source>
        <translation>&lt;b&gt;In Framework umwandeln:&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Update project settings to recommended values</source>
        <translation>Projekteinstellungen auf empfohlene Werte setzen</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Umwandeln</translation>
    </message>
    <message>
        <source>Create your own data format...</source>
        <translation>Eigenes Datenformat erstellen...</translation>
    </message>
    <message>
        <source>popular</source>
        <translation>beliebt</translation>
    </message>
    <message>
        <source>generic</source>
        <translation>allgemein</translation>
    </message>
    <message>
        <source>all</source>
        <translation>alle</translation>
    </message>
</context>
<context>
    <name>GHelpBox</name>
    <message>
        <source>Ignore in project</source>
        <translation>Im Projekt ignorieren</translation>
    </message>
    <message>
        <source>Ignore always</source>
        <translation>Immer ignorieren</translation>
    </message>
    <message>
        <source>Remind me later</source>
        <translation>Später erinnern</translation>
    </message>
    <message>
        <source>Don&apos;t show again</source>
        <translation>Nicht mehr anzeigen</translation>
    </message>
</context>
<context>
    <name>GHexLineEdit</name>
    <message>
        <source>Not a valid hexadecimal value. Allowed characters are 0-9 a-f.</source>
        <translation>Kein gültiger Hexadezimalwert. Erlaubte Zeichen sind 0-9 a-f.</translation>
    </message>
    <message>
        <source>The value must consist of %1 hex characters (currently: %2)</source>
        <translation>Der Wert muss aus %1 Hex-Zeichen bestehen (derzeit: %2)</translation>
    </message>
    <message>
        <source>Minimum length: %1 hex characters (currently: %2)</source>
        <translation>Mindestlänge: %1 Hex-Zeichen (derzeit: %2)</translation>
    </message>
    <message>
        <source>Maximum length: %1 hex characters (currently: %2)</source>
        <translation>Höchstlänge: %1 Hex-Zeichen (derzeit: %2)</translation>
    </message>
</context>
<context>
    <name>GIntComboBox</name>
    <message>
        <source>Value must be an integer number</source>
        <translation>Der Wert muss eine ganze Zahl sein</translation>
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
    <name>GLogSettingsWidget</name>
    <message>
        <source>Facility</source>
        <translation>Bereich</translation>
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
        <source>The project &quot;%1&quot; has been modified.</source>
        <translation>Das Projekt „%1“ wurde geändert.</translation>
    </message>
    <message>
        <source>Do you want to save your changes?</source>
        <translation>Möchten Sie Ihre Änderungen speichern?</translation>
    </message>
</context>
<context>
    <name>GPointEditWidget</name>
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
    <name>GProgressDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>GProject</name>
    <message>
        <source>preset collection of type &apos;%1&apos; does not exist</source>
        <translation>Preset-Sammlung vom Typ &apos;%1&apos; existiert nicht</translation>
    </message>
</context>
<context>
    <name>GSettingsBase</name>
    <message>
        <source>not every setting reached the file</source>
        <translation>nicht jede Einstellung hat die Datei erreicht</translation>
    </message>
    <message>
        <source>another process holds the settings file</source>
        <translation>ein anderer Prozess hält die Einstellungsdatei</translation>
    </message>
    <message>
        <source>the lock beside the settings file cannot be made</source>
        <translation>die Sperre neben der Einstellungsdatei kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>no folder takes the settings on their way</source>
        <translation>kein Ordner nimmt die Einstellungen auf ihrem Weg auf</translation>
    </message>
</context>
<context>
    <name>GSizeWidget</name>
    <message>
        <source>Size must be a positive integer value</source>
        <translation>Die Größe muss eine positive ganze Zahl sein</translation>
    </message>
</context>
<context>
    <name>GUIntComboBox</name>
    <message>
        <source>Value must be a positive integer number</source>
        <translation>Der Wert muss eine positive ganze Zahl sein</translation>
    </message>
</context>
<context>
    <name>GValidateButtonIgnoreFile</name>
    <message>
        <source>Ignore in file</source>
        <translation>In Datei ignorieren</translation>
    </message>
</context>
<context>
    <name>GValidateButtonIgnoreGlobal</name>
    <message>
        <source>Ignore always</source>
        <translation>Immer ignorieren</translation>
    </message>
</context>
<context>
    <name>HttpReply</name>
    <message>
        <source>Operation canceled</source>
        <translation>Vorgang abgebrochen</translation>
    </message>
    <message>
        <source>Protocol &quot;%1&quot; is unknown</source>
        <translation>Das Protokoll &quot;%1&quot; ist unbekannt</translation>
    </message>
    <message>
        <source>The address names no host: %1</source>
        <translation>Die Adresse nennt keinen Rechner: %1</translation>
    </message>
    <message>
        <source>The request&apos;s method cannot be sent.</source>
        <translation>Die Methode der Anfrage kann nicht gesendet werden.</translation>
    </message>
    <message>
        <source>The server&apos;s answer is not HTTP.</source>
        <translation>Die Antwort des Servers ist kein HTTP.</translation>
    </message>
    <message>
        <source>Connection closed</source>
        <translation>Verbindung geschlossen</translation>
    </message>
    <message>
        <source>The server&apos;s answer gives no valid length.</source>
        <translation>Die Antwort des Servers nennt keine gültige Länge.</translation>
    </message>
    <message>
        <source>Error transferring %1 - server replied: %2</source>
        <translation>Fehler beim Übertragen von %1 - Antwort des Servers: %2</translation>
    </message>
    <message>
        <source>The server answered with a redirect whose header section is larger than %1 (status %2).</source>
        <translation>Der Server hat mit einer Weiterleitung geantwortet, deren Kopfzeilen größer als %1 sind (Status %2).</translation>
    </message>
    <message>
        <source>The server&apos;s answer has a header section larger than %1.</source>
        <translation>Die Kopfzeilen der Antwort des Servers sind größer als %1.</translation>
    </message>
    <message>
        <source>The server&apos;s answer has more than %1 header fields.</source>
        <translation>Die Antwort des Servers hat mehr als %1 Kopfzeilen.</translation>
    </message>
    <message>
        <source>The server&apos;s answer uses a transfer coding that was not asked for.</source>
        <translation>Die Antwort des Servers verwendet eine Übertragungskodierung, die nicht angefragt wurde.</translation>
    </message>
    <message>
        <source>The server&apos;s answer names more than one address to go on to.</source>
        <translation>Die Antwort des Servers nennt mehr als eine Adresse, an der es weitergeht.</translation>
    </message>
    <message>
        <source>The connection ended before the whole answer arrived.</source>
        <translation>Die Verbindung endete, bevor die ganze Antwort angekommen war.</translation>
    </message>
    <message>
        <source>The server %1 was not found.</source>
        <translation>Der Server %1 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Connection refused by %1.</source>
        <translation>Verbindung von %1 abgelehnt.</translation>
    </message>
    <message>
        <source>The server %1 cannot be reached.</source>
        <translation>Der Server %1 ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>No connection could be made to %1.</source>
        <translation>Es konnte keine Verbindung zu %1 hergestellt werden.</translation>
    </message>
    <message>
        <source>The server did not answer in time.</source>
        <translation>Der Server hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>The identity of %1 could not be verified.</source>
        <translation>Die Identität von %1 konnte nicht bestätigt werden.</translation>
    </message>
    <message>
        <source>No encrypted connection could be made with %1.</source>
        <translation>Es konnte keine verschlüsselte Verbindung zu %1 hergestellt werden.</translation>
    </message>
    <message>
        <source>The transfer could not be started.</source>
        <translation>Die Übertragung konnte nicht beginnen.</translation>
    </message>
    <message>
        <source>The server %1 sent a malformed answer.</source>
        <translation>Der Server %1 hat eine fehlerhafte Antwort gesendet.</translation>
    </message>
    <message>
        <source>The proxy %1 answered with a header section larger than %2.</source>
        <translation>Die Kopfzeilen der Antwort des Proxys %1 sind größer als %2.</translation>
    </message>
    <message>
        <source>The identity of the proxy %1 could not be verified.</source>
        <translation>Die Identität des Proxys %1 konnte nicht bestätigt werden.</translation>
    </message>
    <message>
        <source>No encrypted connection could be made with the proxy %1.</source>
        <translation>Es konnte keine verschlüsselte Verbindung zum Proxy %1 hergestellt werden.</translation>
    </message>
    <message>
        <source>The proxy %1 answered with a header line that is too long.</source>
        <translation>Die Antwort des Proxys %1 hat eine zu lange Kopfzeile.</translation>
    </message>
    <message>
        <source>The proxy %1 did not answer in HTTP.</source>
        <translation>Der Proxy %1 hat nicht in HTTP geantwortet.</translation>
    </message>
    <message>
        <source>The proxy %1 answered with more than %2 header fields.</source>
        <translation>Die Antwort des Proxys %1 hat mehr als %2 Kopfzeilen.</translation>
    </message>
    <message>
        <source>The proxy %1 asks for a user name and password.</source>
        <translation>Der Proxy %1 verlangt einen Benutzernamen und ein Passwort.</translation>
    </message>
    <message>
        <source>The proxy %1 did not connect to %2 (status %3).</source>
        <translation>Der Proxy %1 hat keine Verbindung zu %2 hergestellt (Status %3).</translation>
    </message>
    <message>
        <source>The proxy %1 was not found.</source>
        <translation>Der Proxy %1 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Connection refused by the proxy %1.</source>
        <translation>Der Proxy %1 hat die Verbindung abgelehnt.</translation>
    </message>
    <message>
        <source>No connection could be made to the proxy %1.</source>
        <translation>Es konnte keine Verbindung zum Proxy %1 hergestellt werden.</translation>
    </message>
    <message>
        <source>The proxy %1 closed the connection.</source>
        <translation>Der Proxy %1 hat die Verbindung geschlossen.</translation>
    </message>
    <message>
        <source>The proxy %1 did not let the request through.</source>
        <translation>Der Proxy %1 hat die Anfrage nicht durchgelassen.</translation>
    </message>
    <message>
        <source>The exchange with %1 failed.</source>
        <translation>Der Austausch mit %1 ist fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>PropertyDescription</name>
    <message>
        <source>property &apos;%1&apos; already exists in preset &apos;%2&apos;</source>
        <translation>Eigenschaft &apos;%1&apos; existiert bereits im Preset &apos;%2&apos;</translation>
    </message>
    <message>
        <source>property &apos;%1&apos; does not exist in preset &apos;%2&apos;</source>
        <translation>Eigenschaft &apos;%1&apos; existiert nicht im Preset &apos;%2&apos;</translation>
    </message>
</context>
<context>
    <name>PropertyEdit</name>
    <message>
        <source>multiple values</source>
        <translation>mehrere Werte</translation>
    </message>
</context>
<context>
    <name>PropertyPointFEdit</name>
    <message>
        <source>x:</source>
        <translation>x:</translation>
    </message>
    <message>
        <source>y:</source>
        <translation>y:</translation>
    </message>
    <message>
        <source>&apos;%1&apos; change</source>
        <translation>Änderung von &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>PropertyReference</name>
    <message>
        <source>reference property &apos;%1&apos; names no preset type</source>
        <translation>Referenzeigenschaft &apos;%1&apos; nennt keinen Preset-Typ</translation>
    </message>
    <message>
        <source>reference property &apos;%1&apos; cannot be made: preset type &apos;%2&apos; refers to itself</source>
        <translation>Referenzeigenschaft &apos;%1&apos; kann nicht angelegt werden: Preset-Typ &apos;%2&apos; verweist auf sich selbst</translation>
    </message>
    <message>
        <source>reference property may not be set to NULL</source>
        <translation>Referenzeigenschaft darf nicht auf NULL gesetzt werden</translation>
    </message>
    <message>
        <source>cannot assign type &apos;%1&apos; to reference property of type &apos;%2&apos;</source>
        <translation>Typ &apos;%1&apos; kann keiner Referenzeigenschaft vom Typ &apos;%2&apos; zugewiesen werden</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>cannot add property to list (expected item tag &apos;%1&apos;): wrong type</source>
        <translation>Eigenschaft kann nicht zur Liste hinzugefügt werden (erwartetes Element-Tag &apos;%1&apos;): falscher Typ</translation>
    </message>
    <message>
        <source>element at index %1 in list (expected item tag &apos;%2&apos;) has wrong type</source>
        <translation>Element an Index %1 der Liste (erwartetes Element-Tag &apos;%2&apos;) hat den falschen Typ</translation>
    </message>
    <message>
        <source>preset collection of type &apos;%1&apos; already exists</source>
        <translation>Preset-Sammlung vom Typ &apos;%1&apos; existiert bereits</translation>
    </message>
    <message>
        <source>requested undefined property &apos;%1&apos;</source>
        <translation>nicht definierte Eigenschaft &apos;%1&apos; angefordert</translation>
    </message>
    <message>
        <source>requested property &apos;%1&apos; has wrong type</source>
        <translation>angeforderte Eigenschaft &apos;%1&apos; hat den falschen Typ</translation>
    </message>
    <message>
        <source>property &apos;%1&apos; already exists in struct &apos;%2&apos;</source>
        <translation>Eigenschaft &apos;%1&apos; existiert bereits in Struktur &apos;%2&apos;</translation>
    </message>
</context>
<context>
    <name>UpdateFeed</name>
    <message>
        <source>Update check failed</source>
        <translation>Suche nach Updates fehlgeschlagen</translation>
    </message>
    <message>
        <source>Can&apos;t read app cast feed. (No XML)</source>
        <translation>Der Update-Feed kann nicht gelesen werden. (Kein XML)</translation>
    </message>
    <message>
        <source>Can&apos;t read app cast feed. (Not RSS)</source>
        <translation>Der Update-Feed kann nicht gelesen werden. (Kein RSS)</translation>
    </message>
    <message>
        <source>Can&apos;t read app cast feed. (No channel found)</source>
        <translation>Der Update-Feed kann nicht gelesen werden. (Kein Channel gefunden)</translation>
    </message>
    <message>
        <source>No new updates available</source>
        <translation>Keine neuen Updates verfügbar</translation>
    </message>
    <message>
        <source>There are no new updates available for %1</source>
        <translation>Für %1 sind keine neuen Updates verfügbar</translation>
    </message>
    <message>
        <source>Can&apos;t read app cast feed: %1</source>
        <translation>Der Update-Feed kann nicht gelesen werden: %1</translation>
    </message>
</context>
<context>
    <name>UpdaterDialog</name>
    <message>
        <source>New version available</source>
        <translation>Neue Version verfügbar</translation>
    </message>
    <message>
        <source>Release Notes:</source>
        <translation>Versionshinweise:</translation>
    </message>
    <message>
        <source>Skip This Version</source>
        <translation>Diese Version überspringen</translation>
    </message>
    <message>
        <source>Remind Me Later</source>
        <translation>Später erinnern</translation>
    </message>
    <message>
        <source>Install Update</source>
        <translation>Update installieren</translation>
    </message>
    <message>
        <source>A newer version of %1 is available!</source>
        <translation>Eine neuere Version von %1 ist verfügbar!</translation>
    </message>
    <message>
        <source>%1 %2 is now available - you have %3. Would you like to download it now?</source>
        <translation>%1 %2 ist jetzt verfügbar - Sie haben %3. Möchten Sie es jetzt herunterladen?</translation>
    </message>
</context>
<context>
    <name>UserFileWrite</name>
    <message>
        <source>An earlier write of %1 ended before its end: the content %1 had before it is kept in %2</source>
        <translation>Ein früheres Schreiben von %1 endete vor seinem Ende: Der Inhalt, den %1 davor hatte, liegt in %2</translation>
    </message>
    <message>
        <source>The write of %1 could not remove %2, which it made on the way; the program no longer needs it</source>
        <translation>Das Schreiben von %1 konnte %2, das es unterwegs angelegt hat, nicht entfernen; das Programm braucht es nicht mehr</translation>
    </message>
    <message>
        <source>the folder %1 is not this user&apos;s own: %2</source>
        <translation>der Ordner %1 gehört nicht allein diesem Benutzer: %2</translation>
    </message>
    <message>
        <source>it is a symbolic link</source>
        <translation>er ist eine symbolische Verknüpfung</translation>
    </message>
    <message>
        <source>another user owns it</source>
        <translation>er gehört einem anderen Benutzer</translation>
    </message>
    <message>
        <source>other users may write to it</source>
        <translation>andere Benutzer dürfen in ihn schreiben</translation>
    </message>
    <message>
        <source>not every byte reached the file</source>
        <translation>nicht jedes Byte hat die Datei erreicht</translation>
    </message>
    <message>
        <source>%1 keeps its new content: its earlier content could not be put back (%2) and is kept in %3</source>
        <translation>%1 behält den neuen Inhalt: Der frühere Inhalt konnte nicht zurückgelegt werden (%2) und liegt in %3</translation>
    </message>
    <message>
        <source>%1 holds what the failed write left: its earlier content could not be put back (%2) and is kept in %3</source>
        <translation>%1 enthält, was das gescheiterte Schreiben hinterlassen hat: Der frühere Inhalt konnte nicht zurückgelegt werden (%2) und liegt in %3</translation>
    </message>
    <message>
        <source>%1 keeps its new content: its earlier content could not be put back (%2)</source>
        <translation>%1 behält den neuen Inhalt: Der frühere Inhalt konnte nicht zurückgelegt werden (%2)</translation>
    </message>
    <message>
        <source>%1 holds what the failed write left: its earlier content could not be put back (%2)</source>
        <translation>%1 enthält, was das gescheiterte Schreiben hinterlassen hat: Der frühere Inhalt konnte nicht zurückgelegt werden (%2)</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>its earlier content cannot be kept while it is replaced (%1)</source>
        <translation>der frühere Inhalt kann nicht aufbewahrt werden, solange die Datei ersetzt wird (%1)</translation>
    </message>
    <message>
        <source>its earlier content is not kept</source>
        <translation>der frühere Inhalt ist nicht aufbewahrt</translation>
    </message>
    <message>
        <source>it was replaced while it was written</source>
        <translation>sie wurde ersetzt, während sie geschrieben wurde</translation>
    </message>
    <message>
        <source>its folder takes no more files (%1)</source>
        <translation>ihr Ordner nimmt keine weiteren Dateien auf (%1)</translation>
    </message>
    <message>
        <source>%1 holds what another write put there after this one, which stays: the content it had before this write could not be kept (%2)</source>
        <translation>%1 enthält, was ein anderes Schreiben nach diesem dort abgelegt hat, und das bleibt: Der Inhalt von vor diesem Schreiben konnte nicht aufbewahrt werden (%2)</translation>
    </message>
    <message>
        <source>%1 holds what another write put there after this one, which stays: the content it had before this write is kept in %2</source>
        <translation>%1 enthält, was ein anderes Schreiben nach diesem dort abgelegt hat, und das bleibt: Der Inhalt von vor diesem Schreiben liegt in %2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link of another user (%2) in a folder that others may change: it is followed only where it is yours or the folder owner&apos;s</source>
        <translation>%1 ist eine symbolische Verknüpfung eines anderen Benutzers (%2) in einem Ordner, den andere ändern dürfen: Ihr wird nur gefolgt, wo sie Ihnen oder dem Besitzer des Ordners gehört</translation>
    </message>
    <message>
        <source>%1; in the state folder: %2</source>
        <translation>%1; im Zustandsordner: %2</translation>
    </message>
    <message>
        <source>another write of the file held it for %1 seconds</source>
        <translation>ein anderes Schreiben der Datei hat sie %1 Sekunden lang gehalten</translation>
    </message>
    <message>
        <source>another write replaced it since</source>
        <translation>ein anderes Schreiben hat sie seither ersetzt</translation>
    </message>
    <message>
        <source>another write replaced its content since</source>
        <translation>ein anderes Schreiben hat ihren Inhalt seither ersetzt</translation>
    </message>
    <message>
        <source>beside it: %1; in the state folder: %2</source>
        <translation>neben ihr: %1; im Zustandsordner: %2</translation>
    </message>
    <message>
        <source>its new content has no place to wait in while it is written (%1)</source>
        <translation>ihr neuer Inhalt hat keinen Ort, an dem er warten kann, solange sie geschrieben wird (%1)</translation>
    </message>
    <message>
        <source>the folder %1 was replaced while it was written</source>
        <translation>der Ordner %1 wurde ersetzt, während geschrieben wurde</translation>
    </message>
    <message>
        <source>the volume that holds %1 has no room left (%2)</source>
        <translation>auf dem Datenträger, der %1 enthält, ist kein Platz mehr frei (%2)</translation>
    </message>
</context>
</TS>
