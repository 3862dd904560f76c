<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>quillor::ConvertFlow</name>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Durée</translation>
    </message>
    <message>
        <source>Width x Height</source>
        <translation>Largeur x hauteur</translation>
    </message>
    <message>
        <source>Aspect Ratio</source>
        <translation>Proportions</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Chemin</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>Output file:</source>
        <translation>Fichier de sortie :</translation>
    </message>
    <message>
        <source>Current file:</source>
        <translation>Fichier en cours :</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ouvrir le dossier</translation>
    </message>
    <message>
        <source>The conversion was cancelled.</source>
        <translation>La conversion a été annulée.</translation>
    </message>
    <message>
        <source>Stopped:</source>
        <translation>Arrêtés :</translation>
    </message>
</context>
<context>
    <name>quillor::DesktopIntegration</name>
    <message>
        <source>A conversion of media files is running</source>
        <translation>Une conversion de fichiers multimédias est en cours</translation>
    </message>
    <message>
        <source>A download of videos is running</source>
        <translation>Un téléchargement de vidéos est en cours</translation>
    </message>
    <message>
        <source>%1 has finished the conversion.</source>
        <translation>%1 a terminé la conversion.</translation>
    </message>
    <message>
        <source>%1 has finished the downloading.</source>
        <translation>%1 a terminé le téléchargement.</translation>
    </message>
    <message>
        <source>Total files: %1, succeeded: %2, failed: %3</source>
        <translation>Total des fichiers : %1, réussis : %2, échoués : %3</translation>
    </message>
    <message>
        <source>%1: the conversion was cancelled.</source>
        <translation>%1 : la conversion a été annulée.</translation>
    </message>
    <message>
        <source>Total files: %1, succeeded: %2, failed: %3, stopped: %4</source>
        <translation>Fichiers au total : %1, réussis : %2, échoués : %3, arrêtés : %4</translation>
    </message>
</context>
<context>
    <name>quillor::DesktopNotifier</name>
    <message>
        <source>Show</source>
        <translation>Afficher</translation>
    </message>
</context>
<context>
    <name>quillor::DownloadFlow</name>
    <message>
        <source>Videos</source>
        <translation>Vidéos</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Vitesse</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Prefer YouTube high quality</source>
        <translation>Préférer la haute qualité YouTube</translation>
    </message>
    <message>
        <source>Config...</source>
        <translation>Régler...</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ouvrir le dossier</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Coller</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Retirer</translation>
    </message>
    <message>
        <source>&amp;Empty</source>
        <translation>&amp;Vider</translation>
    </message>
    <message>
        <source>Select...</source>
        <translation>Parcourir...</translation>
    </message>
    <message>
        <source>Download error: </source>
        <translation>Erreur de téléchargement : </translation>
    </message>
    <message>
        <source>Download: </source>
        <translation>Téléchargement : </translation>
    </message>
    <message>
        <source>Please select a folder</source>
        <translation>Veuillez choisir un dossier</translation>
    </message>
    <message>
        <source>Prefer: </source>
        <translation>Préférence : </translation>
    </message>
</context>
<context>
    <name>quillor::InputPage</name>
    <message>
        <source>File load error: </source>
        <translation>Erreur de chargement du fichier : </translation>
    </message>
    <message>
        <source>All Supported Formats</source>
        <translation>Tous les formats pris en charge</translation>
    </message>
    <message>
        <source>All Video Formats (all types)</source>
        <translation>Tous les formats vidéo (tous types)</translation>
    </message>
    <message>
        <source>All Audio Formats (all types)</source>
        <translation>Tous les formats audio (tous types)</translation>
    </message>
    <message>
        <source>All Files</source>
        <translation>Tous les fichiers</translation>
    </message>
    <message>
        <source>&amp;Add File(s)...</source>
        <translation>Ajou&amp;ter des fichiers...</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Retirer</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>&amp;Vider</translation>
    </message>
    <message>
        <source>&amp;Move Up</source>
        <translation>&amp;Monter</translation>
    </message>
    <message>
        <source>M&amp;ove Down</source>
        <translation>D&amp;escendre</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>&amp;Lire</translation>
    </message>
    <message>
        <source>Audio Bit rate: </source>
        <translation>Débit audio : </translation>
    </message>
    <message>
        <source>Audio Encoder: </source>
        <translation>Codec audio : </translation>
    </message>
    <message>
        <source>Bit rate: </source>
        <translation>Débit : </translation>
    </message>
    <message>
        <source>Dimension: </source>
        <translation>Dimensions : </translation>
    </message>
    <message>
        <source>Duration: </source>
        <translation>Durée : </translation>
    </message>
    <message>
        <source>Bit rate is not preseted</source>
        <translation>Débit non indiqué</translation>
    </message>
    <message>
        <source>Duration is not preseted</source>
        <translation>Durée non indiquée</translation>
    </message>
    <message>
        <source>Not added again, already in the list: %1</source>
        <translation>Pas ajouté une seconde fois, déjà dans la liste : %1</translation>
    </message>
    <message>
        <source>&amp;Trim...</source>
        <translation>&amp;Couper...</translation>
    </message>
</context>
<context>
    <name>quillor::OutputPage</name>
    <message>
        <source>Choose the output format:</source>
        <translation>Choisissez le format de sortie :</translation>
    </message>
    <message>
        <source>Presets:</source>
        <translation>Préréglages :</translation>
    </message>
    <message>
        <source>Converts into %1</source>
        <translation>Convertit en %1</translation>
    </message>
    <message>
        <source>%1 presets</source>
        <translation>Préréglages %1</translation>
    </message>
    <message>
        <source>The quality and size of the converted files</source>
        <translation>La qualité et la taille des fichiers convertis</translation>
    </message>
</context>
<context>
    <name>quillor::ProgramConfig</name>
    <message>
        <source>&apos;%1&apos; is not a valid integer value for the key %2</source>
        <translation>« %1 » n’est pas un nombre entier valable pour la clé %2</translation>
    </message>
    <message>
        <source>is neither True nor Yes; the flag is off</source>
        <translation>n’est ni True ni Yes ; l’option est désactivée</translation>
    </message>
    <message>
        <source>is out of range (%1 to %2); %3</source>
        <translation>est hors limites (%1 à %2) ; %3</translation>
    </message>
    <message>
        <source>layout 0 is used</source>
        <translation>la disposition 0 est utilisée</translation>
    </message>
    <message>
        <source>does not fit a byte; its low 8 bits, %1, are used</source>
        <translation>ne tient pas dans un octet ; ses 8 bits de poids faible, %1, sont utilisés</translation>
    </message>
    <message>
        <source>no format of the class is chosen at first</source>
        <translation>aucun format de la classe n’est choisi au départ</translation>
    </message>
    <message>
        <source>the video class is used</source>
        <translation>la classe vidéo est utilisée</translation>
    </message>
    <message>
        <source>Cannot open the configuration file &quot;%1&quot;: %2</source>
        <translation>Impossible d’ouvrir le fichier de configuration « %1 » : %2</translation>
    </message>
    <message>
        <source>The configuration file &quot;%1&quot; is not valid: %2</source>
        <translation>Le fichier de configuration « %1 » n’est pas valable : %2</translation>
    </message>
</context>
<context>
    <name>quillor::RunStatus</name>
    <message>
        <source>Waiting...</source>
        <translation>En attente...</translation>
    </message>
    <message>
        <source>Converting...</source>
        <translation>Conversion...</translation>
    </message>
    <message>
        <source>Finish.</source>
        <translation>Terminé.</translation>
    </message>
    <message>
        <source>Failed.</source>
        <translation>Échec.</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>Arrêté.</translation>
    </message>
    <message>
        <source>Getting YouTube URLs, please wait...</source>
        <translation>Récupération des adresses YouTube, veuillez patienter...</translation>
    </message>
    <message>
        <source>Analyzing finished, ready to download...</source>
        <translation>Analyse terminée, prêt à télécharger...</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Téléchargement...</translation>
    </message>
</context>
<context>
    <name>quillor::Shell</name>
    <message>
        <source>the file does not exist</source>
        <translation>le fichier n’existe pas</translation>
    </message>
    <message>
        <source>no program on this desktop opens it</source>
        <translation>aucun programme de ce bureau ne l’ouvre</translation>
    </message>
    <message>
        <source>the program that opens it failed</source>
        <translation>le programme qui l’ouvre a échoué</translation>
    </message>
    <message>
        <source>the desktop refused it (status %1)</source>
        <translation>le bureau l’a refusé (état %1)</translation>
    </message>
    <message>
        <source>xdg-open could not be started</source>
        <translation>xdg-open n’a pas pu être démarré</translation>
    </message>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>Impossible d’ouvrir %1 : %2</translation>
    </message>
</context>
<context>
    <name>quillor::SkinPictures</name>
    <message>
        <source>The picture &quot;%1&quot; is missing.</source>
        <translation>L’image « %1 » est absente.</translation>
    </message>
    <message>
        <source>The picture &quot;%1&quot; cannot be read: %2.</source>
        <translation>L’image « %1 » ne peut pas être lue : %2.</translation>
    </message>
</context>
<context>
    <name>quillor::TFormAbout</name>
    <message>
        <source>About </source>
        <translation>À propos </translation>
    </message>
    <message>
        <source>Web site:</source>
        <translation>Site web :</translation>
    </message>
    <message>
        <source>Support:</source>
        <translation>Assistance :</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Rechercher une mise à jour</translation>
    </message>
    <message>
        <source>To ensure you&apos;re using the latest version, click on the 
Updates button below.</source>
        <translation>Pour vous assurer d’avoir la dernière version, 
cliquez sur « Mises à jour » ci-dessous.</translation>
    </message>
    <message>
        <source>&amp;Updates...</source>
        <translation>&amp;Mises à jour...</translation>
    </message>
    <message>
        <source>Product information</source>
        <translation>Informations sur le produit</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Mise à jour</translation>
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
        <translation>Fichiers non ajoutés</translation>
    </message>
    <message>
        <source>Failed to add the following files. The converter might not support the file type or might not support the codec that was used to compress the file. Click &quot;More Information&quot; to view a list of supported file types and releavant codecs.</source>
        <translation>Les fichiers suivants n’ont pas pu être ajoutés. Le convertisseur ne prend peut-être pas en charge ce type de fichier ou le codec utilisé pour le compresser. Cliquez sur « Plus d’informations » pour voir les types de fichiers et les codecs pris en charge.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>More Information...</source>
        <translation>Plus d’informations...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Files not added</source>
        <translation>Fichiers non ajoutés</translation>
    </message>
</context>
<context>
    <name>quillor::TFormLog</name>
    <message>
        <source>Log-Files (*.log)</source>
        <translation>Fichiers journaux (*.log)</translation>
    </message>
    <message>
        <source>Text-Files (*.txt)</source>
        <translation>Fichiers texte (*.txt)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Journal</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Delete Log</source>
        <translation>&amp;Effacer le journal</translation>
    </message>
    <message>
        <source>&amp;Save Log...</source>
        <translation>En&amp;registrer le journal...</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. %2</source>
        <translation>Impossible de créer le fichier « %1 ». %2</translation>
    </message>
    <message>
        <source>Really delete log file?</source>
        <translation>Voulez-vous vraiment effacer le journal ?</translation>
    </message>
    <message>
        <source>Delete log?</source>
        <translation>Effacer le journal ?</translation>
    </message>
    <message>
        <source>What the program reported during this session</source>
        <translation>Ce que le programme a signalé pendant cette session</translation>
    </message>
</context>
<context>
    <name>quillor::TFormMain</name>
    <message>
        <source>%1 has finished the conversion.</source>
        <translation>%1 a terminé la conversion.</translation>
    </message>
    <message>
        <source>To convert other files, click &quot;Finish&quot;. Click &quot;Exit&quot; to quit %1.</source>
        <translation>Pour convertir d’autres fichiers, cliquez sur « Terminer ». Pour fermer %1, cliquez sur « Quitter ».</translation>
    </message>
    <message>
        <source>%1 has finished the downloading.</source>
        <translation>%1 a terminé le téléchargement.</translation>
    </message>
    <message>
        <source>Version: %1</source>
        <translation>Version : %1</translation>
    </message>
    <message>
        <source>Please select a folder</source>
        <translation>Veuillez choisir un dossier</translation>
    </message>
    <message>
        <source>more free tools...</source>
        <translation>autres outils gratuits...</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>&amp;Log</source>
        <translation>&amp;Journal</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>&amp;Download video from YouTube</source>
        <translation>&amp;Télécharger une vidéo depuis YouTube</translation>
    </message>
    <message>
        <source>&amp;Convert audio/video (previously downloaded) from file</source>
        <translation>&amp;Convertir un fichier audio/vidéo (déjà téléchargé)</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>Ajou&amp;ter...</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Retirer</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>&amp;Vider</translation>
    </message>
    <message>
        <source>&amp;Move Up</source>
        <translation>&amp;Monter</translation>
    </message>
    <message>
        <source>M&amp;ove Down</source>
        <translation>D&amp;escendre</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>&amp;Lire</translation>
    </message>
    <message>
        <source>&amp;Video</source>
        <translation>&amp;Vidéo</translation>
    </message>
    <message>
        <source>&amp;Device</source>
        <translation>Appa&amp;reil</translation>
    </message>
    <message>
        <source>A&amp;udio</source>
        <translation>A&amp;udio</translation>
    </message>
    <message>
        <source>&amp;Output folder:</source>
        <translation>&amp;Dossier de sortie :</translation>
    </message>
    <message>
        <source>&amp;Select...</source>
        <translation>Parc&amp;ourir...</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Current file:</source>
        <translation>Fichier en cours :</translation>
    </message>
    <message>
        <source>Estimated overall time:</source>
        <translation>Durée totale estimée :</translation>
    </message>
    <message>
        <source>Elapsed time:</source>
        <translation>Temps écoulé :</translation>
    </message>
    <message>
        <source>Time left:</source>
        <translation>Temps restant :</translation>
    </message>
    <message>
        <source>Overall Progress:</source>
        <translation>Progression totale :</translation>
    </message>
    <message>
        <source>&amp;Play a sound when conversion is finished</source>
        <translation>&amp;Émettre un son à la fin de la conversion</translation>
    </message>
    <message>
        <source>&amp;Shut down the computer after all tasks are finished</source>
        <translation>É&amp;teindre l’ordinateur à la fin de toutes les tâches</translation>
    </message>
    <message>
        <source>Pre&amp;view</source>
        <translation>Ape&amp;rçu</translation>
    </message>
    <message>
        <source>Files at &amp;once:</source>
        <translation>Fichiers en &amp;parallèle :</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatique</translation>
    </message>
    <message>
        <source>Files at once</source>
        <translation>Fichiers en parallèle</translation>
    </message>
    <message>
        <source>How many files convert at the same time; Automatic chooses by the processor and the format</source>
        <translation>Combien de fichiers sont convertis en même temps ; Automatique choisit selon le processeur et le format</translation>
    </message>
    <message>
        <source>Total files:</source>
        <translation>Total des fichiers :</translation>
    </message>
    <message>
        <source>Successed:</source>
        <translation>Réussis :</translation>
    </message>
    <message>
        <source>Failed:</source>
        <translation>Échoués :</translation>
    </message>
    <message>
        <source>Open output folder</source>
        <translation>Ouvrir le dossier de sortie</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Lien</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Coller</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Retirer</translation>
    </message>
    <message>
        <source>Empty</source>
        <translation>Vider</translation>
    </message>
    <message>
        <source>Prefer quality</source>
        <translation>Préférer la qualité</translation>
    </message>
    <message>
        <source>Quality...</source>
        <translation>Qualité...</translation>
    </message>
    <message>
        <source>Output folder:</source>
        <translation>Dossier de sortie :</translation>
    </message>
    <message>
        <source>Select...</source>
        <translation>Parcourir...</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>État :</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Vitesse :</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualité :</translation>
    </message>
    <message>
        <source>Convert the downloaded file(s) now! </source>
        <translation>Convertir maintenant le(s) fichier(s) téléchargé(s) ! </translation>
    </message>
    <message>
        <source>Open download folder</source>
        <translation>Ouvrir le dossier des téléchargements</translation>
    </message>
    <message>
        <source>Help Content</source>
        <translation>Sommaire de l’aide</translation>
    </message>
    <message>
        <source>How Tos &amp;&amp; Tutorial Videos...</source>
        <translation>Guides &amp;&amp; vidéos didacticielles...</translation>
    </message>
    <message>
        <source>Home Page...</source>
        <translation>Site web...</translation>
    </message>
    <message>
        <source>More Free Tools...</source>
        <translation>Autres outils gratuits...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Rechercher des mises à jour...</translation>
    </message>
    <message>
        <source>Contact Technical Support...</source>
        <translation>Contacter l’assistance technique...</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Logo</source>
        <translation>Logo</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>Réduire</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Opens the help menu</source>
        <translation>Ouvre le menu d’aide</translation>
    </message>
    <message>
        <source>Shows the log window</source>
        <translation>Affiche la fenêtre du journal</translation>
    </message>
    <message>
        <source>Download video from YouTube</source>
        <translation>Télécharger une vidéo depuis YouTube</translation>
    </message>
    <message>
        <source>Convert audio/video from file</source>
        <translation>Convertir un fichier audio/vidéo</translation>
    </message>
    <message>
        <source>Files to convert</source>
        <translation>Fichiers à convertir</translation>
    </message>
    <message>
        <source>The files are converted in this order</source>
        <translation>Les fichiers sont convertis dans cet ordre</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Dossier de sortie</translation>
    </message>
    <message>
        <source>The converted files are saved in this folder</source>
        <translation>Les fichiers convertis sont enregistrés dans ce dossier</translation>
    </message>
    <message>
        <source>Chooses the output folder</source>
        <translation>Choisit le dossier de sortie</translation>
    </message>
    <message>
        <source>Files being converted</source>
        <translation>Fichiers en cours de conversion</translation>
    </message>
    <message>
        <source>Overall progress</source>
        <translation>Progression totale</translation>
    </message>
    <message>
        <source>Shows the pictures being converted in a window of their own</source>
        <translation>Affiche les images en cours de conversion dans une fenêtre à part</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Erreurs</translation>
    </message>
    <message>
        <source>Why files could not be converted</source>
        <translation>Pourquoi des fichiers n’ont pas pu être convertis</translation>
    </message>
    <message>
        <source>Video links</source>
        <translation>Liens des vidéos</translation>
    </message>
    <message>
        <source>The videos to download; paste links with Ctrl+V</source>
        <translation>Les vidéos à télécharger ; collez les liens avec Ctrl+V</translation>
    </message>
    <message>
        <source>Chooses the order of the preferred qualities</source>
        <translation>Choisit l’ordre des qualités préférées</translation>
    </message>
    <message>
        <source>Download folder</source>
        <translation>Dossier des téléchargements</translation>
    </message>
    <message>
        <source>The downloaded videos are saved in this folder</source>
        <translation>Les vidéos téléchargées sont enregistrées dans ce dossier</translation>
    </message>
    <message>
        <source>Chooses the download folder</source>
        <translation>Choisit le dossier des téléchargements</translation>
    </message>
    <message>
        <source>Videos being downloaded</source>
        <translation>Vidéos en cours de téléchargement</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Progression du téléchargement</translation>
    </message>
    <message>
        <source>Adds the downloaded files to the files to convert</source>
        <translation>Ajoute les fichiers téléchargés aux fichiers à convertir</translation>
    </message>
    <message>
        <source>Closes the window; asks first while a run goes</source>
        <translation>Ferme la fenêtre ; demande d’abord pendant une opération en cours</translation>
    </message>
</context>
<context>
    <name>quillor::TFormShutdown</name>
    <message>
        <source>Shutdown</source>
        <translation>Arrêt</translation>
    </message>
    <message>
        <source>Warning!</source>
        <translation>Attention !</translation>
    </message>
    <message>
        <source>If you don&apos;t press cancel now, 
%s
will shut down the computer.</source>
        <translation>Sans annulation immédiate, 
%s
éteindra l’ordinateur.</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>A&amp;nnuler</translation>
    </message>
    <message>
        <source>Time left: %1</source>
        <translation>Temps restant : %1</translation>
    </message>
</context>
<context>
    <name>quillor::TFormYouTubeHQ</name>
    <message>
        <source>Prefer YouTube high quality</source>
        <translation>Préférer la haute qualité YouTube</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Vidéo</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>&amp;Up</source>
        <translation>&amp;Monter</translation>
    </message>
    <message>
        <source>&amp;Down</source>
        <translation>Des&amp;cendre</translation>
    </message>
    <message>
        <source>&amp;Best Available</source>
        <translation>Meilleure d&amp;isponible</translation>
    </message>
    <message>
        <source>&amp;Default</source>
        <translation>Par &amp;défaut</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>A&amp;nnuler</translation>
    </message>
    <message>
        <source>Qualities in order of preference</source>
        <translation>Qualités par ordre de préférence</translation>
    </message>
    <message>
        <source>A download takes the first quality of this list that the video offers</source>
        <translation>Le téléchargement prend la première qualité de cette liste que la vidéo propose</translation>
    </message>
</context>
<context>
    <name>quillor::TrimDialog</name>
    <message>
        <source>the end</source>
        <translation>la fin</translation>
    </message>
    <message>
        <source>Cut: %1 to %2</source>
        <translation>Extrait : de %1 à %2</translation>
    </message>
    <message>
        <source>Trim</source>
        <translation>Couper</translation>
    </message>
    <message>
        <source>Duration: %1</source>
        <translation>Durée : %1</translation>
    </message>
    <message>
        <source>The duration of this file is not known.</source>
        <translation>La durée de ce fichier n&apos;est pas connue.</translation>
    </message>
    <message>
        <source>Seconds (90.5) or hours, minutes and seconds (1:02:03.250); empty: the file&apos;s own</source>
        <translation>Secondes (90,5) ou heures, minutes et secondes (1:02:03,250) ; vide : celle du fichier</translation>
    </message>
    <message>
        <source>&amp;Start:</source>
        <translation>&amp;Début :</translation>
    </message>
    <message>
        <source>&amp;End:</source>
        <translation>&amp;Fin :</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Début</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Fin</translation>
    </message>
    <message>
        <source>The start is not a time: type seconds (90.5) or hours, minutes and seconds (1:02:03.250).</source>
        <translation>Le début n&apos;est pas une durée : saisissez des secondes (90,5) ou des heures, minutes et secondes (1:02:03,250).</translation>
    </message>
    <message>
        <source>The end is not a time: type seconds (90.5) or hours, minutes and seconds (1:02:03.250).</source>
        <translation>La fin n&apos;est pas une durée : saisissez des secondes (90,5) ou des heures, minutes et secondes (1:02:03,250).</translation>
    </message>
    <message>
        <source>The end must come after the start.</source>
        <translation>La fin doit venir après le début.</translation>
    </message>
    <message>
        <source>The start must come before the end of the file (%1).</source>
        <translation>Le début doit précéder la fin du fichier (%1).</translation>
    </message>
    <message>
        <source>The end cannot be past the end of the file (%1).</source>
        <translation>La fin ne peut pas dépasser la fin du fichier (%1).</translation>
    </message>
</context>
<context>
    <name>quillor::UserSettings</name>
    <message>
        <source>no format class is chosen</source>
        <translation>aucune classe de formats n’est choisie</translation>
    </message>
    <message>
        <source>no format of the class is chosen</source>
        <translation>aucun format de la classe n’est choisi</translation>
    </message>
    <message>
        <source>no preset is chosen</source>
        <translation>aucun préréglage n’est choisi</translation>
    </message>
    <message>
        <source>is not a number; %1 is used</source>
        <translation>n’est pas un nombre ; %1 est utilisé</translation>
    </message>
    <message>
        <source>does not fit a byte; its low 8 bits, %1, are used</source>
        <translation>ne tient pas dans un octet ; ses 8 bits de poids faible, %1, sont utilisés</translation>
    </message>
    <message>
        <source>is out of range (%1 to %2)</source>
        <translation>est hors limites (%1 à %2)</translation>
    </message>
    <message>
        <source>; %1 is used</source>
        <translation> ; %1 est utilisé</translation>
    </message>
    <message>
        <source>Unable to write to %1</source>
        <translation>Impossible d’écrire dans %1</translation>
    </message>
    <message>
        <source>%1 cannot be read; the settings keep their defaults</source>
        <translation>%1 ne peut pas être lu ; les réglages gardent leurs valeurs par défaut</translation>
    </message>
</context>
<context>
    <name>quillor::WizardController</name>
    <message>
        <source>Are you sure to cancel?</source>
        <translation>Voulez-vous vraiment annuler ?</translation>
    </message>
    <message>
        <source>Are you sure to cancel and go back?</source>
        <translation>Voulez-vous vraiment annuler et revenir en arrière ?</translation>
    </message>
    <message>
        <source>Are you sure to quit now?</source>
        <translation>Voulez-vous vraiment quitter maintenant ?</translation>
    </message>
    <message>
        <source>Fail to create directory! Please check if output folder have the right format!</source>
        <translation>Impossible de créer le dossier ! Vérifiez que le dossier de sortie est correctement indiqué !</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Welcome to %1! What do you want to do?</source>
        <translation>Bienvenue dans %1 ! Que voulez-vous faire ?</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Select the file(s) you want to convert. Use &quot;Move Up&quot; and &quot;Move Down&quot; to change the order.</source>
        <translation>Choisissez les fichiers à convertir. « Monter » et « Descendre » changent l’ordre.</translation>
    </message>
    <message>
        <source>Select an output mode and specify a path for the output files.</source>
        <translation>Choisissez un format de sortie et un dossier pour les fichiers produits.</translation>
    </message>
    <message>
        <source>Join Now</source>
        <translation>Fusionner</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message>
        <source>Conversion information.</source>
        <translation>Informations sur la conversion.</translation>
    </message>
    <message>
        <source>The conversion is finished.</source>
        <translation>La conversion est terminée.</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Terminer</translation>
    </message>
    <message>
        <source>Copy a YouTube link from your browser address bar and Paste here</source>
        <translation>Copiez un lien YouTube depuis la barre d’adresse du navigateur et collez-le ici</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Downloading information.</source>
        <translation>Informations sur le téléchargement.</translation>
    </message>
    <message>
        <source>The downloading is finished.</source>
        <translation>Le téléchargement est terminé.</translation>
    </message>
    <message>
        <source>Please add the video files you want to convert</source>
        <translation>Veuillez ajouter les fichiers vidéo à convertir</translation>
    </message>
    <message>
        <source>Please Copy &amp; Paste the YouTube video links you want to download.</source>
        <translation>Veuillez copier et coller les liens des vidéos YouTube à télécharger.</translation>
    </message>
    <message>
        <source>Do you really want to cancel the conversion?</source>
        <translation>Voulez-vous vraiment annuler la conversion ?</translation>
    </message>
    <message>
        <source>Do you really want to cancel the downloading?</source>
        <translation>Voulez-vous vraiment annuler le téléchargement ?</translation>
    </message>
    <message>
        <source>No file downloaded! Please try again.</source>
        <translation>Aucun fichier téléchargé ! Veuillez réessayer.</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Précédent</translation>
    </message>
    <message>
        <source>&amp;Next</source>
        <translation>&amp;Suivant</translation>
    </message>
    <message>
        <source>Co&amp;nvert</source>
        <translation>&amp;Convertir</translation>
    </message>
    <message>
        <source>Join &amp;Now</source>
        <translation>&amp;Fusionner</translation>
    </message>
    <message>
        <source>Dow&amp;nload</source>
        <translation>&amp;Télécharger</translation>
    </message>
    <message>
        <source>Fi&amp;nish</source>
        <translation>&amp;Terminer</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>Canc&amp;el</source>
        <translation>A&amp;nnuler</translation>
    </message>
    <message>
        <source>Stopping the conversion...</source>
        <translation>Arrêt de la conversion...</translation>
    </message>
    <message>
        <source>The conversion was cancelled.</source>
        <translation>La conversion a été annulée.</translation>
    </message>
    <message>
        <source>Some links could not be downloaded; each row says why. Click &quot;Next&quot; for the summary.</source>
        <translation>Certains liens n’ont pas pu être téléchargés ; chaque ligne en donne la raison. Cliquez sur &quot;Suivant&quot; pour le résumé.</translation>
    </message>
</context>
</TS>
