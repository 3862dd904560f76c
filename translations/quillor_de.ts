<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>quillor::ConvertFlow</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Width x Height</source>
        <translation>Breite x Höhe</translation>
    </message>
    <message>
        <source>Aspect Ratio</source>
        <translation>Seitenverhältnis</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Output file:</source>
        <translation>Ausgabedatei:</translation>
    </message>
    <message>
        <source>Current file:</source>
        <translation>Aktuelle Datei:</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>The conversion was cancelled.</source>
        <translation>Die Konvertierung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Stopped:</source>
        <translation>Angehalten:</translation>
    </message>
</context>
<context>
    <name>quillor::DesktopIntegration</name>
    <message>
        <source>A conversion of media files is running</source>
        <translation>Eine Konvertierung von Mediendateien läuft</translation>
    </message>
    <message>
        <source>A download of videos is running</source>
        <translation>Ein Herunterladen von Videos läuft</translation>
    </message>
    <message>
        <source>%1 has finished the conversion.</source>
        <translation>%1 hat die Konvertierung abgeschlossen.</translation>
    </message>
    <message>
        <source>%1 has finished the downloading.</source>
        <translation>%1 hat das Herunterladen abgeschlossen.</translation>
    </message>
    <message>
        <source>Total files: %1, succeeded: %2, failed: %3</source>
        <translation>Dateien gesamt: %1, erfolgreich: %2, fehlgeschlagen: %3</translation>
    </message>
    <message>
        <source>%1: the conversion was cancelled.</source>
        <translation>%1: Die Konvertierung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Total files: %1, succeeded: %2, failed: %3, stopped: %4</source>
        <translation>Dateien gesamt: %1, erfolgreich: %2, fehlgeschlagen: %3, angehalten: %4</translation>
    </message>
</context>
<context>
    <name>quillor::DesktopNotifier</name>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
</context>
<context>
    <name>quillor::DownloadFlow</name>
    <message>
        <source>Videos</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Prefer YouTube high quality</source>
        <translation>Hohe YouTube-Qualität bevorzugen</translation>
    </message>
    <message>
        <source>Config...</source>
        <translation>Einstellen...</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>&amp;Empty</source>
        <translation>&amp;Leeren</translation>
    </message>
    <message>
        <source>Select...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Download error: </source>
        <translation>Fehler beim Herunterladen: </translation>
    </message>
    <message>
        <source>Download: </source>
        <translation>Herunterladen: </translation>
    </message>
    <message>
        <source>Please select a folder</source>
        <translation>Bitte wählen Sie einen Ordner</translation>
    </message>
    <message>
        <source>Prefer: </source>
        <translation>Bevorzugt: </translation>
    </message>
</context>
<context>
    <name>quillor::InputPage</name>
    <message>
        <source>File load error: </source>
        <translation>Fehler beim Laden der Datei: </translation>
    </message>
    <message>
        <source>All Supported Formats</source>
        <translation>Alle unterstützten Formate</translation>
    </message>
    <message>
        <source>All Video Formats (all types)</source>
        <translation>Alle Videoformate (alle Typen)</translation>
    </message>
    <message>
        <source>All Audio Formats (all types)</source>
        <translation>Alle Audioformate (alle Typen)</translation>
    </message>
    <message>
        <source>All Files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>&amp;Add File(s)...</source>
        <translation>Datei(en) hinz&amp;ufügen...</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>&amp;Leeren</translation>
    </message>
    <message>
        <source>&amp;Move Up</source>
        <translation>Nach &amp;oben</translation>
    </message>
    <message>
        <source>M&amp;ove Down</source>
        <translation>Nach u&amp;nten</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>Ab&amp;spielen</translation>
    </message>
    <message>
        <source>Audio Bit rate: </source>
        <translation>Audio-Bitrate: </translation>
    </message>
    <message>
        <source>Audio Encoder: </source>
        <translation>Audio-Codec: </translation>
    </message>
    <message>
        <source>Bit rate: </source>
        <translation>Bitrate: </translation>
    </message>
    <message>
        <source>Dimension: </source>
        <translation>Abmessungen: </translation>
    </message>
    <message>
        <source>Duration: </source>
        <translation>Dauer: </translation>
    </message>
    <message>
        <source>Bit rate is not preseted</source>
        <translation>Bitrate nicht angegeben</translation>
    </message>
    <message>
        <source>Duration is not preseted</source>
        <translation>Dauer nicht angegeben</translation>
    </message>
    <message>
        <source>Not added again, already in the list: %1</source>
        <translation>Nicht noch einmal hinzugefügt, schon in der Liste: %1</translation>
    </message>
    <message>
        <source>&amp;Trim...</source>
        <translation>&amp;Zuschneiden...</translation>
    </message>
</context>
<context>
    <name>quillor::OutputPage</name>
    <message>
        <source>Choose the output format:</source>
        <translation>Wählen Sie das Ausgabeformat:</translation>
    </message>
    <message>
        <source>Presets:</source>
        <translation>Voreinstellungen:</translation>
    </message>
    <message>
        <source>Converts into %1</source>
        <translation>Konvertiert in %1</translation>
    </message>
    <message>
        <source>%1 presets</source>
        <translation>Voreinstellungen für %1</translation>
    </message>
    <message>
        <source>The quality and size of the converted files</source>
        <translation>Qualität und Größe der konvertierten Dateien</translation>
    </message>
</context>
<context>
    <name>quillor::ProgramConfig</name>
    <message>
        <source>&apos;%1&apos; is not a valid integer value for the key %2</source>
        <translation>„%1“ ist keine gültige ganze Zahl für den Schlüssel %2</translation>
    </message>
    <message>
        <source>is neither True nor Yes; the flag is off</source>
        <translation>ist weder True noch Yes; der Schalter ist aus</translation>
    </message>
    <message>
        <source>is out of range (%1 to %2); %3</source>
        <translation>liegt außerhalb des Bereichs (%1 bis %2); %3</translation>
    </message>
    <message>
        <source>layout 0 is used</source>
        <translation>Layout 0 wird verwendet</translation>
    </message>
    <message>
        <source>does not fit a byte; its low 8 bits, %1, are used</source>
        <translation>passt nicht in ein Byte; die unteren 8 Bits, %1, werden verwendet</translation>
    </message>
    <message>
        <source>no format of the class is chosen at first</source>
        <translation>anfangs ist kein Format der Klasse gewählt</translation>
    </message>
    <message>
        <source>the video class is used</source>
        <translation>die Videoklasse wird verwendet</translation>
    </message>
    <message>
        <source>Cannot open the configuration file &quot;%1&quot;: %2</source>
        <translation>Die Konfigurationsdatei „%1“ kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>The configuration file &quot;%1&quot; is not valid: %2</source>
        <translation>Die Konfigurationsdatei „%1“ ist ungültig: %2</translation>
    </message>
</context>
<context>
    <name>quillor::RunStatus</name>
    <message>
        <source>Waiting...</source>
        <translation>Wartet...</translation>
    </message>
    <message>
        <source>Converting...</source>
        <translation>Wird konvertiert...</translation>
    </message>
    <message>
        <source>Finish.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>Failed.</source>
        <translation>Fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>Angehalten.</translation>
    </message>
    <message>
        <source>Getting YouTube URLs, please wait...</source>
        <translation>YouTube-Adressen werden abgerufen, bitte warten...</translation>
    </message>
    <message>
        <source>Analyzing finished, ready to download...</source>
        <translation>Analyse fertig, bereit zum Herunterladen...</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Wird heruntergeladen...</translation>
    </message>
</context>
<context>
    <name>quillor::Shell</name>
    <message>
        <source>the file does not exist</source>
        <translation>die Datei existiert nicht</translation>
    </message>
    <message>
        <source>no program on this desktop opens it</source>
        <translation>kein Programm dieses Desktops öffnet es</translation>
    </message>
    <message>
        <source>the program that opens it failed</source>
        <translation>das Programm, das es öffnet, ist gescheitert</translation>
    </message>
    <message>
        <source>the desktop refused it (status %1)</source>
        <translation>der Desktop hat es abgelehnt (Status %1)</translation>
    </message>
    <message>
        <source>xdg-open could not be started</source>
        <translation>xdg-open konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>%1 kann nicht geöffnet werden: %2</translation>
    </message>
</context>
<context>
    <name>quillor::SkinPictures</name>
    <message>
        <source>The picture &quot;%1&quot; is missing.</source>
        <translation>Das Bild „%1“ fehlt.</translation>
    </message>
    <message>
        <source>The picture &quot;%1&quot; cannot be read: %2.</source>
        <translation>Das Bild „%1“ kann nicht gelesen werden: %2.</translation>
    </message>
</context>
<context>
    <name>quillor::TFormAbout</name>
    <message>
        <source>About </source>
        <translation>Über </translation>
    </message>
    <message>
        <source>Web site:</source>
        <translation>Website:</translation>
    </message>
    <message>
        <source>Support:</source>
        <translation>Support:</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Nach Aktualisierung suchen</translation>
    </message>
    <message>
        <source>To ensure you&apos;re using the latest version, click on the 
Updates button below.</source>
        <translation>Mit „Aktualisierungen“ unten prüfen Sie, 
ob Sie die neueste Version haben.</translation>
    </message>
    <message>
        <source>&amp;Updates...</source>
        <translation>&amp;Aktualisierungen...</translation>
    </message>
    <message>
        <source>Product information</source>
        <translation>Produktinformationen</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisierung</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>quillor::TFormFailedAddFile</name>
    <message>
        <source>Failed to Add Files</source>
        <translation>Dateien nicht hinzugefügt</translation>
    </message>
    <message>
        <source>Failed to add the following files. The converter might not support the file type or might not support the codec that was used to compress the file. Click &quot;More Information&quot; to view a list of supported file types and releavant codecs.</source>
        <translation>Die folgenden Dateien konnten nicht hinzugefügt werden. Vielleicht unterstützt der Konverter den Dateityp oder den Codec nicht, mit dem die Datei komprimiert wurde. Unter „Weitere Informationen“ finden Sie die unterstützten Dateitypen und Codecs.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>More Information...</source>
        <translation>Weitere Informationen...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Files not added</source>
        <translation>Nicht hinzugefügte Dateien</translation>
    </message>
</context>
<context>
    <name>quillor::TFormLog</name>
    <message>
        <source>Log-Files (*.log)</source>
        <translation>Protokolldateien (*.log)</translation>
    </message>
    <message>
        <source>Text-Files (*.txt)</source>
        <translation>Textdateien (*.txt)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Delete Log</source>
        <translation>Protokoll &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Save Log...</source>
        <translation>Protokoll &amp;speichern...</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht angelegt werden. %2</translation>
    </message>
    <message>
        <source>Really delete log file?</source>
        <translation>Protokoll wirklich löschen?</translation>
    </message>
    <message>
        <source>Delete log?</source>
        <translation>Protokoll löschen?</translation>
    </message>
    <message>
        <source>What the program reported during this session</source>
        <translation>Meldungen des Programms in dieser Sitzung</translation>
    </message>
</context>
<context>
    <name>quillor::TFormMain</name>
    <message>
        <source>%1 has finished the conversion.</source>
        <translation>%1 hat die Konvertierung abgeschlossen.</translation>
    </message>
    <message>
        <source>To convert other files, click &quot;Finish&quot;. Click &quot;Exit&quot; to quit %1.</source>
        <translation>Für weitere Dateien klicken Sie auf „Fertig“, zum Beenden von %1 auf „Beenden“.</translation>
    </message>
    <message>
        <source>%1 has finished the downloading.</source>
        <translation>%1 hat das Herunterladen abgeschlossen.</translation>
    </message>
    <message>
        <source>Version: %1</source>
        <translation>Version: %1</translation>
    </message>
    <message>
        <source>Please select a folder</source>
        <translation>Bitte wählen Sie einen Ordner</translation>
    </message>
    <message>
        <source>more free tools...</source>
        <translation>weitere kostenlose Programme...</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Log</source>
        <translation>&amp;Protokoll</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>&amp;Download video from YouTube</source>
        <translation>&amp;Video von YouTube herunterladen</translation>
    </message>
    <message>
        <source>&amp;Convert audio/video (previously downloaded) from file</source>
        <translation>&amp;Audio/Video (zuvor heruntergeladen) aus Datei konvertieren</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>Hinz&amp;ufügen</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>&amp;Leeren</translation>
    </message>
    <message>
        <source>&amp;Move Up</source>
        <translation>Nach &amp;oben</translation>
    </message>
    <message>
        <source>M&amp;ove Down</source>
        <translation>Nach u&amp;nten</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>Ab&amp;spielen</translation>
    </message>
    <message>
        <source>&amp;Video</source>
        <translation>&amp;Video</translation>
    </message>
    <message>
        <source>&amp;Device</source>
        <translation>&amp;Gerät</translation>
    </message>
    <message>
        <source>A&amp;udio</source>
        <translation>A&amp;udio</translation>
    </message>
    <message>
        <source>&amp;Output folder:</source>
        <translation>Ausgabe&amp;ordner:</translation>
    </message>
    <message>
        <source>&amp;Select...</source>
        <translation>&amp;Durchsuchen...</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Current file:</source>
        <translation>Aktuelle Datei:</translation>
    </message>
    <message>
        <source>Estimated overall time:</source>
        <translation>Geschätzte Gesamtzeit:</translation>
    </message>
    <message>
        <source>Elapsed time:</source>
        <translation>Vergangene Zeit:</translation>
    </message>
    <message>
        <source>Time left:</source>
        <translation>Restzeit:</translation>
    </message>
    <message>
        <source>Overall Progress:</source>
        <translation>Gesamtfortschritt:</translation>
    </message>
    <message>
        <source>&amp;Play a sound when conversion is finished</source>
        <translation>&amp;Ton abspielen, wenn die Konvertierung fertig ist</translation>
    </message>
    <message>
        <source>&amp;Shut down the computer after all tasks are finished</source>
        <translation>Computer nach allen Aufgaben her&amp;unterfahren</translation>
    </message>
    <message>
        <source>Pre&amp;view</source>
        <translation>&amp;Vorschau</translation>
    </message>
    <message>
        <source>Files at &amp;once:</source>
        <translation>&amp;Gleichzeitig:</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Files at once</source>
        <translation>Dateien gleichzeitig</translation>
    </message>
    <message>
        <source>How many files convert at the same time; Automatic chooses by the processor and the format</source>
        <translation>Wie viele Dateien zugleich konvertiert werden; Automatisch wählt nach Prozessor und Format</translation>
    </message>
    <message>
        <source>Total files:</source>
        <translation>Dateien gesamt:</translation>
    </message>
    <message>
        <source>Successed:</source>
        <translation>Erfolgreich:</translation>
    </message>
    <message>
        <source>Failed:</source>
        <translation>Fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Open output folder</source>
        <translation>Ausgabeordner öffnen</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Empty</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Prefer quality</source>
        <translation>Qualität bevorzugen</translation>
    </message>
    <message>
        <source>Quality...</source>
        <translation>Qualität...</translation>
    </message>
    <message>
        <source>Output folder:</source>
        <translation>Ausgabeordner:</translation>
    </message>
    <message>
        <source>Select...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Geschwindigkeit:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualität:</translation>
    </message>
    <message>
        <source>Convert the downloaded file(s) now! </source>
        <translation>Heruntergeladene Datei(en) jetzt konvertieren! </translation>
    </message>
    <message>
        <source>Open download folder</source>
        <translation>Download-Ordner öffnen</translation>
    </message>
    <message>
        <source>Help Content</source>
        <translation>Hilfe-Inhalt</translation>
    </message>
    <message>
        <source>How Tos &amp;&amp; Tutorial Videos...</source>
        <translation>Anleitungen &amp;&amp; Lernvideos...</translation>
    </message>
    <message>
        <source>Home Page...</source>
        <translation>Homepage...</translation>
    </message>
    <message>
        <source>More Free Tools...</source>
        <translation>Weitere kostenlose Programme...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Nach Aktualisierungen suchen...</translation>
    </message>
    <message>
        <source>Contact Technical Support...</source>
        <translation>Technischen Support kontaktieren...</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Logo</source>
        <translation>Logo</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Opens the help menu</source>
        <translation>Öffnet das Hilfemenü</translation>
    </message>
    <message>
        <source>Shows the log window</source>
        <translation>Zeigt das Protokollfenster</translation>
    </message>
    <message>
        <source>Download video from YouTube</source>
        <translation>Video von YouTube herunterladen</translation>
    </message>
    <message>
        <source>Convert audio/video from file</source>
        <translation>Audio/Video aus Datei konvertieren</translation>
    </message>
    <message>
        <source>Files to convert</source>
        <translation>Zu konvertierende Dateien</translation>
    </message>
    <message>
        <source>The files are converted in this order</source>
        <translation>Die Dateien werden in dieser Reihenfolge konvertiert</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Ausgabeordner</translation>
    </message>
    <message>
        <source>The converted files are saved in this folder</source>
        <translation>Die konvertierten Dateien werden in diesem Ordner gespeichert</translation>
    </message>
    <message>
        <source>Chooses the output folder</source>
        <translation>Wählt den Ausgabeordner</translation>
    </message>
    <message>
        <source>Files being converted</source>
        <translation>Dateien in Konvertierung</translation>
    </message>
    <message>
        <source>Overall progress</source>
        <translation>Gesamtfortschritt</translation>
    </message>
    <message>
        <source>Shows the pictures being converted in a window of their own</source>
        <translation>Zeigt die Bilder, die gerade konvertiert werden, in einem eigenen Fenster</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Why files could not be converted</source>
        <translation>Warum Dateien nicht konvertiert werden konnten</translation>
    </message>
    <message>
        <source>Video links</source>
        <translation>Video-Links</translation>
    </message>
    <message>
        <source>The videos to download; paste links with Ctrl+V</source>
        <translation>Die herunterzuladenden Videos; Links mit Strg+V einfügen</translation>
    </message>
    <message>
        <source>Chooses the order of the preferred qualities</source>
        <translation>Legt die Reihenfolge der bevorzugten Qualitäten fest</translation>
    </message>
    <message>
        <source>Download folder</source>
        <translation>Download-Ordner</translation>
    </message>
    <message>
        <source>The downloaded videos are saved in this folder</source>
        <translation>Die heruntergeladenen Videos werden in diesem Ordner gespeichert</translation>
    </message>
    <message>
        <source>Chooses the download folder</source>
        <translation>Wählt den Ordner für die Downloads</translation>
    </message>
    <message>
        <source>Videos being downloaded</source>
        <translation>Videos im Download</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Fortschritt des Herunterladens</translation>
    </message>
    <message>
        <source>Adds the downloaded files to the files to convert</source>
        <translation>Fügt die heruntergeladenen Dateien den zu konvertierenden Dateien hinzu</translation>
    </message>
    <message>
        <source>Closes the window; asks first while a run goes</source>
        <translation>Schließt das Fenster; fragt vorher, solange ein Vorgang läuft</translation>
    </message>
</context>
<context>
    <name>quillor::TFormShutdown</name>
    <message>
        <source>Shutdown</source>
        <translation>Herunterfahren</translation>
    </message>
    <message>
        <source>Warning!</source>
        <translation>Achtung!</translation>
    </message>
    <message>
        <source>If you don&apos;t press cancel now, 
%s
will shut down the computer.</source>
        <translation>Wenn Sie nicht jetzt abbrechen, 
fährt %s
den Computer herunter.</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Time left: %1</source>
        <translation>Restzeit: %1</translation>
    </message>
</context>
<context>
    <name>quillor::TFormYouTubeHQ</name>
    <message>
        <source>Prefer YouTube high quality</source>
        <translation>Hohe YouTube-Qualität bevorzugen</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>&amp;Up</source>
        <translation>Nach ob&amp;en</translation>
    </message>
    <message>
        <source>&amp;Down</source>
        <translation>Nach &amp;unten</translation>
    </message>
    <message>
        <source>&amp;Best Available</source>
        <translation>&amp;Beste verfügbare</translation>
    </message>
    <message>
        <source>&amp;Default</source>
        <translation>&amp;Standard</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Qualities in order of preference</source>
        <translation>Qualitäten in der bevorzugten Reihenfolge</translation>
    </message>
    <message>
        <source>A download takes the first quality of this list that the video offers</source>
        <translation>Heruntergeladen wird die erste Qualität dieser Liste, die das Video anbietet</translation>
    </message>
</context>
<context>
    <name>quillor::TrimDialog</name>
    <message>
        <source>the end</source>
        <translation>das Ende</translation>
    </message>
    <message>
        <source>Cut: %1 to %2</source>
        <translation>Schnitt: %1 bis %2</translation>
    </message>
    <message>
        <source>Trim</source>
        <translation>Zuschneiden</translation>
    </message>
    <message>
        <source>Duration: %1</source>
        <translation>Dauer: %1</translation>
    </message>
    <message>
        <source>The duration of this file is not known.</source>
        <translation>Die Dauer dieser Datei ist nicht bekannt.</translation>
    </message>
    <message>
        <source>Seconds (90.5) or hours, minutes and seconds (1:02:03.250); empty: the file&apos;s own</source>
        <translation>Sekunden (90,5) oder Stunden, Minuten und Sekunden (1:02:03,250); leer: wie in der Datei</translation>
    </message>
    <message>
        <source>&amp;Start:</source>
        <translation>&amp;Beginn:</translation>
    </message>
    <message>
        <source>&amp;End:</source>
        <translation>E&amp;nde:</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>The start is not a time: type seconds (90.5) or hours, minutes and seconds (1:02:03.250).</source>
        <translation>Der Beginn ist keine Zeitangabe: Sekunden (90,5) oder Stunden, Minuten und Sekunden (1:02:03,250) eingeben.</translation>
    </message>
    <message>
        <source>The end is not a time: type seconds (90.5) or hours, minutes and seconds (1:02:03.250).</source>
        <translation>Das Ende ist keine Zeitangabe: Sekunden (90,5) oder Stunden, Minuten und Sekunden (1:02:03,250) eingeben.</translation>
    </message>
    <message>
        <source>The end must come after the start.</source>
        <translation>Das Ende muss nach dem Beginn liegen.</translation>
    </message>
    <message>
        <source>The start must come before the end of the file (%1).</source>
        <translation>Der Beginn muss vor dem Ende der Datei (%1) liegen.</translation>
    </message>
    <message>
        <source>The end cannot be past the end of the file (%1).</source>
        <translation>Das Ende darf nicht nach dem Ende der Datei (%1) liegen.</translation>
    </message>
</context>
<context>
    <name>quillor::UserSettings</name>
    <message>
        <source>no format class is chosen</source>
        <translation>keine Formatklasse ist gewählt</translation>
    </message>
    <message>
        <source>no format of the class is chosen</source>
        <translation>kein Format der Klasse ist gewählt</translation>
    </message>
    <message>
        <source>no preset is chosen</source>
        <translation>keine Voreinstellung ist gewählt</translation>
    </message>
    <message>
        <source>is not a number; %1 is used</source>
        <translation>ist keine Zahl; %1 wird verwendet</translation>
    </message>
    <message>
        <source>does not fit a byte; its low 8 bits, %1, are used</source>
        <translation>passt nicht in ein Byte; die unteren 8 Bits, %1, werden verwendet</translation>
    </message>
    <message>
        <source>is out of range (%1 to %2)</source>
        <translation>liegt außerhalb des Bereichs (%1 bis %2)</translation>
    </message>
    <message>
        <source>; %1 is used</source>
        <translation>; %1 wird verwendet</translation>
    </message>
    <message>
        <source>Unable to write to %1</source>
        <translation>In %1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>%1 cannot be read; the settings keep their defaults</source>
        <translation>%1 kann nicht gelesen werden; die Einstellungen behalten ihre Vorgaben</translation>
    </message>
</context>
<context>
    <name>quillor::WizardController</name>
    <message>
        <source>Are you sure to cancel?</source>
        <translation>Wirklich abbrechen?</translation>
    </message>
    <message>
        <source>Are you sure to cancel and go back?</source>
        <translation>Wirklich abbrechen und zurückgehen?</translation>
    </message>
    <message>
        <source>Are you sure to quit now?</source>
        <translation>Wirklich jetzt beenden?</translation>
    </message>
    <message>
        <source>Fail to create directory! Please check if output folder have the right format!</source>
        <translation>Der Ordner kann nicht angelegt werden! Bitte prüfen Sie, ob der Ausgabeordner richtig angegeben ist!</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Welcome to %1! What do you want to do?</source>
        <translation>Willkommen bei %1! Was möchten Sie tun?</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Select the file(s) you want to convert. Use &quot;Move Up&quot; and &quot;Move Down&quot; to change the order.</source>
        <translation>Wählen Sie die zu konvertierenden Dateien. „Nach oben“ und „Nach unten“ ändern die Reihenfolge.</translation>
    </message>
    <message>
        <source>Select an output mode and specify a path for the output files.</source>
        <translation>Wählen Sie ein Ausgabeformat und einen Ordner für die Ausgabedateien.</translation>
    </message>
    <message>
        <source>Join Now</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Konvertieren</translation>
    </message>
    <message>
        <source>Conversion information.</source>
        <translation>Informationen zur Konvertierung.</translation>
    </message>
    <message>
        <source>The conversion is finished.</source>
        <translation>Die Konvertierung ist abgeschlossen.</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Copy a YouTube link from your browser address bar and Paste here</source>
        <translation>Kopieren Sie einen YouTube-Link aus der Adressleiste des Browsers und fügen Sie ihn hier ein</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Downloading information.</source>
        <translation>Informationen zum Herunterladen.</translation>
    </message>
    <message>
        <source>The downloading is finished.</source>
        <translation>Das Herunterladen ist abgeschlossen.</translation>
    </message>
    <message>
        <source>Please add the video files you want to convert</source>
        <translation>Bitte fügen Sie die Videodateien hinzu, die Sie konvertieren möchten</translation>
    </message>
    <message>
        <source>Please Copy &amp; Paste the YouTube video links you want to download.</source>
        <translation>Bitte kopieren Sie die Links der YouTube-Videos, die Sie herunterladen möchten, und fügen Sie sie ein.</translation>
    </message>
    <message>
        <source>Do you really want to cancel the conversion?</source>
        <translation>Möchten Sie die Konvertierung wirklich abbrechen?</translation>
    </message>
    <message>
        <source>Do you really want to cancel the downloading?</source>
        <translation>Möchten Sie das Herunterladen wirklich abbrechen?</translation>
    </message>
    <message>
        <source>No file downloaded! Please try again.</source>
        <translation>Keine Datei heruntergeladen! Bitte versuchen Sie es noch einmal.</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <source>&amp;Next</source>
        <translation>&amp;Weiter</translation>
    </message>
    <message>
        <source>Co&amp;nvert</source>
        <translation>&amp;Konvertieren</translation>
    </message>
    <message>
        <source>Join &amp;Now</source>
        <translation>Ver&amp;binden</translation>
    </message>
    <message>
        <source>Dow&amp;nload</source>
        <translation>&amp;Download</translation>
    </message>
    <message>
        <source>Fi&amp;nish</source>
        <translation>&amp;Fertig</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Canc&amp;el</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Stopping the conversion...</source>
        <translation>Die Konvertierung wird angehalten...</translation>
    </message>
    <message>
        <source>The conversion was cancelled.</source>
        <translation>Die Konvertierung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Some links could not be downloaded; each row says why. Click &quot;Next&quot; for the summary.</source>
        <translation>Einige Links konnten nicht heruntergeladen werden; jede Zeile nennt den Grund. Klicken Sie auf &quot;Weiter&quot; für die Zusammenfassung.</translation>
    </message>
</context>
</TS>
