// cadre: draws a black frame, three pixels wide, around the uncompressed
// 24-bit BMP image "cadre.bmp" of the current folder and saves the result as
// "cadre_out.bmp". Console texts are ISO 8859-1.

#ifdef _MSC_VER
// fopen and its kin are the portable calls; their _s twins are not.
#define _CRT_SECURE_NO_WARNINGS
#endif

#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#ifdef _WIN32
// The code page that a console window of cadre's own had, put back at the
// end; 0 when the console is left alone.
static UINT pageconsole = 0;
#endif

// The image state, in the order a run uses it.
static std::FILE *orgBMPfile = nullptr;
static std::FILE *cadreBMPfile = nullptr;
static char infilename[10] = "cadre.bmp";
static char outfilename[14] = "cadre_out.bmp";
static unsigned char header[54];
static unsigned char *filecontent = nullptr;
static std::int32_t taillefichier = 0;
static std::int32_t largeur = 0;
static std::int32_t hauteur = 0;
static std::int32_t offset = 0;
// Bytes in filecontent, all of them read from the file: never more than it
// holds, so no byte that the file did not supply is ever framed or saved.
static std::int32_t taillechargee = 0;

// A page, and on Linux a huge page of the kind its kernel can back a large
// buffer with.
static const std::int64_t page = 4096;
static const std::int64_t grandepage = 2 << 20;

// The frame is this many pixels wide and this many rows high on every side.
static const std::int64_t bord = 3;

static void preparer_console();
static void mettre_donnees_dans_tableau();
static bool lire_header();
static std::int32_t lire_entete(std::int32_t debut, std::int32_t longueur);
static void charger_fichier();
static std::int64_t taille_a_charger();
static std::size_t alignement(std::int64_t taille);
static void conseiller_grandes_pages();
static void liberer_tampon();
static void cadrer();
static bool image_prise_en_charge();
static bool format_pris_en_charge();
static std::int64_t pas_de_ligne();
static std::int64_t nombre_de_lignes();
static void ligne_complete(std::int64_t debut, std::int64_t lignes);
static void ligne_vide(std::int64_t debut);
static void enregistrer_image_cadree();
static bool ecrire_et_fermer();
static int quitter();
static void rendre_console();
static void afficher_erreur(const char *texte);
static void afficher_ligne(const char *texte, const char *suite);
static void afficher_nombre(const char *texte, std::int32_t valeur);

int main()
{
	preparer_console();
	mettre_donnees_dans_tableau();
	cadrer();
	enregistrer_image_cadree();
	quitter();
	return 0;
}

// The console only informs: a reader that went away must not cost the result.
static void preparer_console()
{
#ifdef SIGPIPE
	std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef _WIN32
	// A window opened by a double click shows the OEM code page, in which
	// the messages' byte 0xE9 is another letter. A console shared with
	// other programs, or output that is no console, is theirs: left alone.
	DWORD processus[2];
	DWORD mode;
	UINT ancienne = GetConsoleOutputCP();
	if (GetConsoleProcessList(processus, 2) == 1 &&
	    GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) && SetConsoleOutputCP(1252))
		pageconsole = ancienne;
#endif
}

static void mettre_donnees_dans_tableau()
{
	orgBMPfile = std::fopen(infilename, "rb");
	if (orgBMPfile == nullptr || !lire_header()) {
		afficher_erreur("erreur : fichier non trouv\xE9");
		return;
	}
	afficher_ligne("fichier ouvert :", infilename);

	taillefichier = lire_entete(2, 4);
	offset = lire_entete(10, 4);
	largeur = lire_entete(18, 4);
	hauteur = lire_entete(22, 4);
	afficher_nombre("Taille du fichier = ", taillefichier);
	afficher_nombre("Debut de l'image = ", offset);
	afficher_nombre("Largeur de l'image = ", largeur);
	afficher_nombre("Hauteur de l'image = ", hauteur);

	charger_fichier();
	std::fclose(orgBMPfile);
}

// False, with the file closed, when it opens but cannot be read at all: a
// directory opens so on some systems and not at all on others.
static bool lire_header()
{
	std::size_t lus = std::fread(header, 1, sizeof header, orgBMPfile);
	if (std::ferror(orgBMPfile)) {
		std::memset(header, 0, sizeof header);
		std::fclose(orgBMPfile);
		return false;
	}
	// A file shorter than the header reads as if padded with zeros.
	std::memset(header + lus, 0, sizeof header - lus);
	return true;
}

// Little-endian and unsigned on disk, then two's complement, so that a
// top-down image has the negative height the format gives it.
static std::int32_t lire_entete(std::int32_t debut, std::int32_t longueur)
{
	std::uint32_t resultat = 0;
	for (std::int32_t i = longueur - 1; i >= 0; --i)
		resultat = resultat << 8 | header[debut + i];
	return static_cast<std::int32_t>(resultat);
}

// All that is to be loaded, or nothing: a result that silently lacks bytes
// the file has would pass for a good one.
static void charger_fichier()
{
	std::int64_t taille = taille_a_charger();
	if (taille < 0) {
		afficher_erreur("erreur de lecture");
		return;
	}
	filecontent = new (std::align_val_t{alignement(taille)}, std::nothrow) unsigned char[taille];
	if (filecontent == nullptr) {
		afficher_erreur("erreur : m\xE9moire insuffisante");
		return;
	}
	taillechargee = static_cast<std::int32_t>(taille);
	conseiller_grandes_pages();
	std::size_t voulus = static_cast<std::size_t>(taille);
	if (std::fseek(orgBMPfile, 0, SEEK_SET) != 0 ||
	    std::fread(filecontent, 1, voulus, orgBMPfile) != voulus) {
		liberer_tampon();
		afficher_erreur("erreur de lecture");
	}
}

// The stated size, but no more than the file holds: a small file whose
// header claims gigabytes must not get gigabytes of memory. -1 when the
// file's length cannot be found.
static std::int64_t taille_a_charger()
{
	if (taillefichier <= 0)
		return 0;
	if (std::fseek(orgBMPfile, 0, SEEK_END) != 0)
		return -1;
#ifdef _WIN32
	// long has 32 bits there, too few for a file past 2 GiB.
	std::int64_t fin = _ftelli64(orgBMPfile);
#else
	std::int64_t fin = std::ftell(orgBMPfile);
#endif
	if (fin < 0)
		return -1;
	return fin < taillefichier ? fin : taillefichier;
}

// The kernel copies into and out of a page-aligned buffer markedly faster.
// A large one on Linux starts a huge page, so that all of it can be one.
static std::size_t alignement([[maybe_unused]] std::int64_t taille)
{
#ifdef __linux__
	if (taille >= grandepage)
		return grandepage;
#endif
	return page;
}

// Most of the time of a large run goes to faulting in and clearing the
// fresh buffer's pages; huge pages cut that by a factor of 512. Advice only:
// whatever the kernel answers, the buffer works the same.
static void conseiller_grandes_pages()
{
#ifdef __linux__
	if (alignement(taillechargee) == grandepage)
		madvise(filecontent, taillechargee, MADV_HUGEPAGE);
#endif
}

static void liberer_tampon()
{
	if (filecontent != nullptr)
		::operator delete[](filecontent, std::align_val_t{alignement(taillechargee)});
	filecontent = nullptr;
	taillechargee = 0;
}

static void cadrer()
{
	if (largeur == 0 || hauteur == 0 || filecontent == nullptr)
		return;
	if (!image_prise_en_charge()) {
		afficher_erreur("erreur : image non prise en charge");
		return;
	}
	std::int64_t lignes = nombre_de_lignes();
	std::int64_t pas = pas_de_ligne();
	std::int64_t haut = lignes < bord ? lignes : bord;
	ligne_complete(offset, haut);
	ligne_complete(offset + pas * (lignes - haut), haut);
	for (std::int64_t r = haut; r < lignes - haut; ++r)
		ligne_vide(offset + pas * r);
}

// The one place that decides whether every row lies in the loaded bytes;
// past it, no position that the framing computes needs a check.
static bool image_prise_en_charge()
{
	if (!format_pris_en_charge() || largeur < 0 || offset < 0)
		return false;
	std::int64_t place = std::int64_t{taillechargee} - offset - 3 * std::int64_t{largeur};
	if (place < 0)
		return false;
	// Divides rather than multiplies: stride times rows can pass 2^63.
	return nombre_de_lignes() - 1 <= place / pas_de_ligne();
}

// Uncompressed 24-bit pixels behind an information header that has its
// fields where they are read here; any other format would be blackened in
// the wrong places.
static bool format_pris_en_charge()
{
	return lire_entete(14, 4) >= 40 && lire_entete(28, 2) == 24 && lire_entete(30, 4) == 0;
}

// Three bytes a pixel, each row padded to a multiple of four bytes.
static std::int64_t pas_de_ligne()
{
	return (3 * std::int64_t{largeur} + 3) / 4 * 4;
}

// A negative height marks rows stored top-down; the frame is the same.
static std::int64_t nombre_de_lignes()
{
	return hauteur < 0 ? -std::int64_t{hauteur} : std::int64_t{hauteur};
}

static void ligne_complete(std::int64_t debut, std::int64_t lignes)
{
	for (std::int64_t i = 0; i < lignes; ++i)
		std::memset(filecontent + debut + i * pas_de_ligne(), 0, 3 * std::int64_t{largeur});
}

// In an image narrower than two frames the two ends overlap and the whole
// row turns black.
static void ligne_vide(std::int64_t debut)
{
	std::int64_t bout = 3 * (largeur < bord ? largeur : bord);
	std::memset(filecontent + debut, 0, bout);
	std::memset(filecontent + debut + 3 * std::int64_t{largeur} - bout, 0, bout);
}

static void enregistrer_image_cadree()
{
	cadreBMPfile = std::fopen(outfilename, "wb+");
	if (cadreBMPfile == nullptr || !ecrire_et_fermer())
		afficher_erreur("erreur d'\xE9" "criture");
}

// False if any byte may not have reached the file.
static bool ecrire_et_fermer()
{
	std::size_t voulus = static_cast<std::size_t>(taillechargee);
	bool complet = voulus == 0 || std::fwrite(filecontent, 1, voulus, cadreBMPfile) == voulus;
	// On a full disk the loss often shows only when the buffer is flushed,
	// and not every runtime's close reports a failed flush.
	complet = std::fflush(cadreBMPfile) == 0 && complet;
	return std::fclose(cadreBMPfile) == 0 && complet;
}

static int quitter()
{
	liberer_tampon();
	afficher_ligne("Appuyer sur la toucher ENTREE pour finir!", "");
	int c;
	do
		c = std::getchar();
	while (c != EOF && c != '\n');
	rendre_console();
	return 0;
}

static void rendre_console()
{
#ifdef _WIN32
	if (pageconsole != 0)
		SetConsoleOutputCP(pageconsole);
#endif
}

static void afficher_erreur(const char *texte)
{
	std::fputs(texte, stdout);
}

static void afficher_ligne(const char *texte, const char *suite)
{
	std::printf("%s%s\n", texte, suite);
	std::fflush(stdout);
}

static void afficher_nombre(const char *texte, std::int32_t valeur)
{
	std::printf("%s%" PRId32 "\n", texte, valeur);
	std::fflush(stdout);
}
