// cadre: draws a black frame, three pixels wide, around the BMP image
// "cadre.bmp" of the current folder and saves the result as
// "cadre_out.bmp". Console texts are ISO 8859-1, and go out as such to every
// program that reads them; a person at a UTF-8 terminal or a Windows console
// sees the same characters (the locale variables say only that).

#ifdef _MSC_VER
// fopen and its kin are the portable calls; their _s twins are not.
#define _CRT_SECURE_NO_WARNINGS
#endif
// A 32-bit build opens and measures a file past 2 GiB as every other does.
#define _FILE_OFFSET_BITS 64

#include <bit>
#include <cctype>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#ifdef __linux__
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <sys/uio.h>
#include <unistd.h>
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
static std::int32_t tailleentete = 0;  // of the information header
static std::int32_t profondeur = 0;  // bits a pixel of the source, for the whole run
static std::int32_t compression = 0;
// Bytes in filecontent: the whole file, whatever its header states, as
// readers take it; no byte that the file did not supply is framed or saved.
static std::int64_t taillechargee = 0;
// Bytes after them in the same buffer, kept for what a run-length picture
// may write: a stream at its own depth, or rows of 24 bits where they fit
// (`reserve_des_nouveaux`).
static std::int64_t reserve = 0;

// The plan: what the result will be, decided by planifier before any byte
// changes, and only read after it. Where only the frame changes the loaded
// bytes, the positions and sizes below stay 0; a palette that gains a black
// entry sets insertion and ajout, though its rows are framed in place.
//   nouvelleprofondeur  bits a pixel of the result's pixels
//   indexnoir           the palette index of the frame; at 24 bits, black,
//                       past every index
//   noir, noiruni       the frame's pixel as the result's rows store it,
//                       little-endian: an index repeated through its byte
//                       below 8 bits a pixel, else nouvelleprofondeur / 8
//                       bytes; and whether those bytes are all alike, so
//                       that a row fills with one memset
//   insertion, ajout    `ajout` zero bytes, black palette entries, go in at
//                       `insertion` of the loaded bytes
//   remplacesdebut,     the loaded bytes from `remplacesdebut` to
//   remplacesfin        `remplacesfin`, the pixels, give way to new ones;
//                       for a run-length stream its end is found only as it
//                       is read (finduflux below)
//   taillenouveaux      the bytes of `nouveaux`, the new pixels: rows one
//                       depth up, exactly; or the room that a new stream can
//                       take at most
static std::int32_t nouvelleprofondeur = 0;
static std::int64_t indexnoir = 0;
static unsigned char noir[4] = {};
static bool noiruni = true;
static std::int64_t insertion = 0;
static std::int64_t ajout = 0;
static std::int64_t remplacesdebut = 0;
static std::int64_t remplacesfin = 0;
static std::int64_t taillenouveaux = 0;

// The new pixels, and the rows that the frame is drawn in: the loaded ones,
// or the new ones.
static unsigned char *nouveaux = nullptr;
static unsigned char *lignes = nullptr;
// What reading a run-length stream finds: the loaded byte just after its end
// of picture; the bytes of the new stream that the framing made, in
// `nouveaux`; at the source's depth, the pieces of the source's stream that
// the new one keeps where they lie, and their bytes, or whether their list
// could not be had; and where the row being written stands: 0 until the
// frame's left pixels are in it, then the pixel that its next new pixel is.
// A piece is three numbers: the made bytes that go before it, where it
// starts in the loaded bytes, and its length.
static std::int64_t finduflux = 0;
static std::int64_t faits = 0;
static std::int64_t *repris = nullptr;
static std::int64_t nrepris = 0;
static bool sansrepris = false;
static std::int64_t gardes = 0;
static std::int64_t atteint = 0;
// Made once a run from the plan: the output bytes of each source byte of
// 1, 2 or 4 bits a pixel one depth up, and the colour of each index, its
// three bytes four times over, as four pixels of a run: a pixel is copied as
// four bytes, of which the next pixel's overwrites the fourth, and a run as
// twelve.
static unsigned char conversion[256][4];
static unsigned char couleurs[256][12];
// And for a 4-bit stream going to 8 bits, the pattern of each run's byte:
// its two pixels, a byte each, in turn, eight bytes.
static unsigned char motifs[256][8];

// Under the sanitizers every buffer ends at its last byte, so that one byte
// past it is reported, and a stream's room is a buffer of its own.
#ifdef CADRE_SANITIZE
static const bool exact = true;
#else
static const bool exact = false;
#endif

// A page, and on Linux a huge page of the kind its kernel can back a large
// buffer with, for buffers from `grandfichier` bytes up.
static const std::int64_t page = 4096;
static const std::int64_t grandepage = 2 << 20;
static const std::int64_t grandfichier = 512 << 10;

// The file is read and the result written in pieces of this many bytes.
static const std::size_t morceau = 1 << 20;

// A piece of the source's stream shorter than this is copied among the made
// bytes: the copy costs less than a piece of its own, and keeps the list of
// pieces short.
static const std::int64_t seuil = 256;

// The result's pieces shorter than `direct` bytes are gathered, `remplie`
// bytes of them, and go out together once they make a mebibyte: on Windows
// copied into a window, elsewhere named in a list for one gather write. A
// longer piece goes out from where it lies.
static const std::int64_t direct = 64 << 10;
#ifdef _WIN32
static unsigned char fenetre[morceau];
#else
static iovec rassembles[IOV_MAX];
static int nrassembles = 0;
#endif
static std::size_t remplie = 0;

// The frame is this many pixels wide and this many rows high on every side.
static const std::int64_t bord = 3;

// The most pixels a run-length picture may have: a stream of a few bytes
// can claim them all. At the cap, 24-bit rows take 3 bytes a pixel and
// their padding, 768 MiB, up to 4 bytes a pixel for a picture one pixel wide
// (1 GiB); a new stream's room (`place_des_nouveaux`) grows with the source's
// and with the rows, of which only what it writes is touched.
static const std::int64_t maxpixels = std::int64_t{1} << 28;

// The bytes past a new stream's end that gathering its pixels may write.
static const std::int64_t debordement = 8;

// The most bytes of black entries that a palette gains: one entry, or one
// depth up behind a header too short for a colours-used count, every entry
// of the new depth that the old one lacks, of 4 bytes at most: 256 - 16
// from 4 bits to 8, more than 16 - 2 from 1 to 4.
static const std::int64_t maxajout = std::int64_t{256 - 16} * 4;
static_assert(maxajout >= std::int64_t{16 - 2} * 4 && maxajout >= 4, "the zeros of the black entries");

static void preparer_console();
static void mettre_donnees_dans_tableau();
static bool lire_debut_du_fichier();
static std::int32_t lire_entete(std::int32_t debut, std::int32_t longueur);
static std::int32_t lire_champ(std::int32_t debut, std::int32_t longueur);
static bool champ_present(std::int32_t debut, std::int32_t longueur);
static std::int64_t fin_des_entetes();
static std::uint32_t lire_nombre(const unsigned char *octets, std::int32_t longueur);
static void charger_fichier();
static std::int64_t reserve_des_nouveaux();
static bool fichier_ordinaire(std::FILE *fichier);
static std::int64_t longueur_du_fichier();
static unsigned char *allouer_tampon(std::int64_t taille);
static bool tampon_possible(std::int64_t taille);
static std::size_t alignement(std::int64_t taille);
static std::size_t taille_du_tampon(std::int64_t taille);
static void conseiller_grandes_pages(unsigned char *tampon, std::int64_t taille);
static bool lire_par_morceaux(std::size_t voulus);
static std::size_t morceau_suivant(std::size_t fait, std::size_t voulus);
static void liberer_les_tampons();
static void rendre_tampon(unsigned char *tampon, std::int64_t taille);
static void garder_tel_quel();
static void cadrer();
static bool rien_a_cadrer();
static void manquer_de_memoire();
static bool image_prise_en_charge();
static bool format_pris_en_charge();
static bool en_flux();
static std::int64_t octets_de_pixels();
static std::int64_t pas_de_ligne();
static std::int64_t pas_pour(std::int32_t bits);
static std::int64_t nombre_de_lignes();
static bool planifier();
static bool choisir_noir();
static bool masque_alpha(std::uint32_t &alpha);
static bool alpha_utilise(std::uint32_t alpha);
static std::int64_t entrees_de_palette();
static std::int64_t taille_d_entree();
static std::int64_t index_du_noir(std::int64_t entrees);
static std::int32_t profondeur_pour_le_noir(std::int64_t entrees);
static std::int64_t entrees_ajoutees(std::int64_t entrees);
static std::int64_t fin_des_lignes();
static std::int64_t place_des_nouveaux();
static std::int64_t place_a_sa_profondeur();
static std::int64_t rangees_du_milieu();
static std::int64_t place_d_une_rangee_du_milieu();
static std::int64_t place_d_une_rangee_noire();
static bool allouer_pour_le_plan();
static void preparer_tables();
static void couleur_d_entree(unsigned char *entree, std::int64_t index);
static unsigned deux_pixels(unsigned gauche, unsigned droite);
static bool lire_flux();
static bool rangee_du_milieu(std::int64_t y);
static std::int64_t fin_du_milieu();
static bool monte_en_flux();
static std::int64_t longer_le_milieu(std::int64_t pos, std::int64_t &x);
#ifdef __SSE2__
static int series_qui_tiennent(const unsigned char *octets, std::int64_t place, std::int64_t &somme);
static bool series(const unsigned char *octets, int blocs, int plus, std::int64_t &somme);
#endif
static inline bool element_du_milieu(std::int64_t &pos, std::int64_t &x);
static std::int64_t octets_du_litteral(unsigned n);
static void reprendre(std::int64_t y, std::int64_t debut, std::int64_t fin, std::int64_t depuis, std::int64_t x);
static bool liste_des_repris();
static std::int64_t taille_des_repris();
static void colorer_etendue(unsigned char *p, std::int64_t debut, std::int64_t fin);
static std::int64_t monter_le_milieu(std::int64_t y, std::int64_t pos, std::int64_t &x);
static unsigned char *monter_element(const unsigned char *element, unsigned char *p, unsigned char *&litteral);
static unsigned char *poser_paires(unsigned char *p, unsigned octet, unsigned n);
static unsigned char *fermer_litteral(unsigned char *litteral, unsigned char *p);
static std::int64_t avancer(std::int64_t x, std::int64_t n);
static bool au_milieu(std::int64_t y, std::int64_t x, std::int64_t n, std::int64_t &a, std::int64_t &b);
static inline void entrer(std::int64_t y);
static void couper_serie(std::int64_t y, std::int64_t x, std::int64_t n, unsigned octet);
static void sortir_alternes(std::int64_t m, unsigned octet);
static void couper_litteral(std::int64_t y, std::int64_t x, std::int64_t n, const unsigned char *octets);
static bool couper_saut(std::int64_t y, std::int64_t x, std::int64_t n);
static bool passer(std::int64_t x, std::int64_t y, std::int64_t x2, std::int64_t y2);
static void finir_image(std::int64_t y);
static bool fermer_rangee(std::int64_t y, bool terminee);
static bool rangees_entieres(std::int64_t y, std::int64_t fin, bool terminee);
static void copier_rangees(std::int64_t debut, std::int64_t longueur, std::int64_t n);
static void rangee_noire(std::int64_t y);
static void noircir_la_fin(std::int64_t y);
static unsigned char *ligne_24(std::int64_t y);
static unsigned char *colorer_serie(unsigned char *p, std::int64_t n, unsigned index);
static unsigned char *colorer_indices(unsigned char *p, const unsigned char *indices, std::int64_t n);
static void sortir_pixels(const unsigned char *pixels, std::int64_t n);
static void sortir_litteral(const unsigned char *pixels, std::int64_t n);
static void sortir_series(std::int64_t n, unsigned octet);
static void sortir_deplacements(std::int64_t n);
static void sortir_fin_de_rangee();
static void monter_profondeur();
static void convertir_ligne(unsigned char *ligne, const unsigned char *source);
static void colorer(unsigned char *ligne, const unsigned char *indices);
static void cadrer_lignes();
static void ligne_complete(std::int64_t debut, std::int64_t n);
static void ligne_vide(std::int64_t debut);
static void noircir(std::int64_t position, std::int64_t debut, std::int64_t fin);
static void noircir_bits(unsigned char *octets, std::int64_t x);
static int decalage(std::int64_t x);
static void corriger_entete();
static std::int64_t fin_des_remplaces();
static std::int64_t taille_des_nouveaux();
static std::int64_t taille_du_resultat();
static void deplacer_profil();
static void ecrire_champ(std::int32_t debut, std::int32_t longueur, std::int64_t valeur);
static void ecrire_nombre(unsigned char *octets, std::int32_t longueur, std::int64_t valeur);
static void enregistrer_image_cadree();
static bool sortie_ordinaire();
static void reserver_les_blocs();
static bool ecrire_et_fermer();
static bool ecrire_nouveaux();
static bool ecrire(const unsigned char *octets, std::int64_t taille);
static bool vider_les_rassembles();
static bool ecrire_tel_quel(const unsigned char *octets, std::int64_t taille);
static int quitter();
static void afficher(const char *texte);
static void afficher_ligne(const char *texte, const char *suite);
static void afficher_nombre(const char *texte, std::int32_t valeur);
static bool afficher_pour_un_lecteur(const char *texte);
#ifdef _WIN32
static bool afficher_en_console(const char *texte);
#else
static bool afficher_en_utf8(const char *texte);
static bool locale_utf8();
static bool meme_nom(const char *nom, std::size_t longueur, const char *attendu);
#endif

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
}

static void mettre_donnees_dans_tableau()
{
	orgBMPfile = std::fopen(infilename, "rb");
	if (orgBMPfile == nullptr || !lire_debut_du_fichier()) {
		afficher("erreur : fichier non trouv\xE9");
		return;
	}
	afficher_ligne("fichier ouvert :", infilename);

	taillefichier = lire_entete(2, 4);
	offset = lire_entete(10, 4);
	tailleentete = lire_entete(14, 4);
	if (tailleentete == 12) {
		// The oldest header: 16-bit width and height, rows bottom-up.
		largeur = lire_entete(18, 2);
		hauteur = lire_entete(20, 2);
		profondeur = lire_entete(24, 2);
	} else {
		largeur = lire_entete(18, 4);
		hauteur = lire_entete(22, 4);
		profondeur = lire_entete(28, 2);
	}
	compression = lire_champ(30, 4);
	afficher_nombre("Taille du fichier = ", taillefichier);
	afficher_nombre("Debut de l'image = ", offset);
	afficher_nombre("Largeur de l'image = ", largeur);
	afficher_nombre("Hauteur de l'image = ", hauteur);

	charger_fichier();
	std::fclose(orgBMPfile);
}

// False, with the file closed, when it opens but cannot be read at all: a
// directory opens so on some systems and not at all on others.
static bool lire_debut_du_fichier()
{
	// A file shorter than the header reads as if padded with zeros.
	std::memset(header, 0, sizeof header);
	if (std::fread(header, 1, sizeof header, orgBMPfile) < sizeof header && std::ferror(orgBMPfile)) {
		std::memset(header, 0, sizeof header);
		std::fclose(orgBMPfile);
		return false;
	}
	return true;
}

// Little-endian and unsigned on disk, then two's complement, so that a
// top-down image has the negative height the format gives it.
static std::int32_t lire_entete(std::int32_t debut, std::int32_t longueur)
{
	return static_cast<std::int32_t>(lire_nombre(header + debut, longueur));
}

// A field of the information header, 0 where a short header ends before it:
// what follows is the palette or the pixels.
static std::int32_t lire_champ(std::int32_t debut, std::int32_t longueur)
{
	return champ_present(debut, longueur) ? lire_entete(debut, longueur) : 0;
}

static bool champ_present(std::int32_t debut, std::int32_t longueur)
{
	return debut + longueur <= fin_des_entetes();
}

// Where the file and information headers end, and the palette starts.
static std::int64_t fin_des_entetes()
{
	return 14 + std::int64_t{tailleentete};
}

static std::uint32_t lire_nombre(const unsigned char *octets, std::int32_t longueur)
{
	std::uint32_t resultat = 0;
	for (std::int32_t i = longueur - 1; i >= 0; --i)
		resultat = resultat << 8 | octets[i];
	return resultat;
}

// All that is to be loaded, or nothing: a result that silently lacks bytes
// the file has would pass for a good one.
static void charger_fichier()
{
	std::int64_t taille = fichier_ordinaire(orgBMPfile) ? longueur_du_fichier() : -1;
	if (taille < 0) {
		afficher("erreur de lecture");
		return;
	}
	taillechargee = taille;
	reserve = reserve_des_nouveaux();
	filecontent = allouer_tampon(taille + reserve);
	if (filecontent == nullptr && reserve > 0) {
		// The stream will have a buffer of its own, or fail as it would
		// have.
		reserve = 0;
		filecontent = allouer_tampon(taille);
	}
	if (filecontent == nullptr) {
		taillechargee = reserve = 0;
		afficher("erreur : m\xE9moire insuffisante");
		return;
	}
	if (std::fseek(orgBMPfile, 0, SEEK_SET) != 0 ||
	    !lire_par_morceaux(static_cast<std::size_t>(taille))) {
		liberer_les_tampons();
		afficher("erreur de lecture");
	}
}

// Room for a stream that the framing takes and codes at its own depth, as
// most streams are, right after the loaded bytes: its pages are then the
// same huge pages, and a small stream clears no second one. The plan
// decides later whether the stream stays at its depth; 0 for a file that
// the header already shows to come back as it is.
static std::int64_t reserve_des_nouveaux()
{
	if (exact || rien_a_cadrer() || !en_flux() || !image_prise_en_charge())
		return 0;
	return place_a_sa_profondeur();
}

// A plain file, or a disk, has a length to load. A pipe, a terminal or a
// device such as /dev/zero has none: it gives bytes for as long as it is read.
static bool fichier_ordinaire(std::FILE *fichier)
{
	struct stat etat;
	if (fstat(fileno(fichier), &etat) != 0)
		return false;
	unsigned genre = etat.st_mode & S_IFMT;
#ifdef S_IFBLK
	if (genre == S_IFBLK)
		return true;
#endif
	return genre == S_IFREG;
}

// The file's real length, whatever its header claims; -1 when it cannot be
// found.
static std::int64_t longueur_du_fichier()
{
	// long may have 32 bits, too few for a file past 2 GiB.
#ifdef _WIN32
	if (_fseeki64(orgBMPfile, 0, SEEK_END) != 0)
		return -1;
	std::int64_t fin = _ftelli64(orgBMPfile);
#else
	if (fseeko(orgBMPfile, 0, SEEK_END) != 0)
		return -1;
	std::int64_t fin = ftello(orgBMPfile);
#endif
	return fin < 0 ? -1 : fin;
}

// The loaded bytes and the new pixels alike, uncleared: each is written
// whole before it is read. Null when it cannot be had.
static unsigned char *allouer_tampon(std::int64_t taille)
{
	if (!tampon_possible(taille))
		return nullptr;
	unsigned char *tampon = new (std::align_val_t{alignement(taille)}, std::nothrow)
		unsigned char[taille_du_tampon(taille)];
	if (tampon != nullptr)
		conseiller_grandes_pages(tampon, taille);
	return tampon;
}

// Whether a buffer can be asked for at all: past this, its size in whole
// pages would wrap on a 32-bit system, or pass the largest object the
// system can address.
static bool tampon_possible(std::int64_t taille)
{
	return taille <= std::int64_t{PTRDIFF_MAX} - grandepage;
}

// The kernel copies into and out of a page-aligned buffer markedly faster.
// A large one on Linux starts a huge page, so that all of it can be one.
static std::size_t alignement([[maybe_unused]] std::int64_t taille)
{
#ifdef __linux__
	if (taille >= grandfichier)
		return grandepage;
#endif
	return page;
}

// Whole pages: the last huge page of a large buffer would otherwise fault in
// up to 511 small ones, and a buffer under 2 MiB would get no huge page at
// all. At most 2 MiB more than asked for.
static std::size_t taille_du_tampon(std::int64_t taille)
{
	if (exact)
		return static_cast<std::size_t>(taille);
	std::int64_t pas = static_cast<std::int64_t>(alignement(taille));
	return static_cast<std::size_t>((taille + pas - 1) / pas * pas);
}

// Most of the time of a large run goes to faulting in the fresh buffers'
// pages; huge pages cut that by a factor of 512. Advice only: whatever the
// kernel answers, the buffer works the same.
static void conseiller_grandes_pages([[maybe_unused]] unsigned char *tampon, [[maybe_unused]] std::int64_t taille)
{
#ifdef __linux__
	if (!exact && alignement(taille) == grandepage)
		madvise(tampon, taille_du_tampon(taille), MADV_HUGEPAGE);
#endif
}

// In pieces, as the result is written: some runtimes fail a single read of
// 2 GiB or more.
static bool lire_par_morceaux(std::size_t voulus)
{
	for (std::size_t fait = 0; fait < voulus; fait += morceau) {
		std::size_t n = morceau_suivant(fait, voulus);
		if (std::fread(filecontent + fait, 1, n, orgBMPfile) != n)
			return false;
	}
	return true;
}

static std::size_t morceau_suivant(std::size_t fait, std::size_t voulus)
{
	return voulus - fait < morceau ? voulus - fait : morceau;
}

// Every buffer: the loaded bytes and the new pixels, and with them the plan
// made for them; nothing is left to save.
static void liberer_les_tampons()
{
	garder_tel_quel();
	rendre_tampon(filecontent, taillechargee + reserve);
	filecontent = nullptr;
	taillechargee = reserve = 0;
}

static void rendre_tampon(unsigned char *tampon, std::int64_t taille)
{
	if (tampon != nullptr)
		::operator delete[](tampon, std::align_val_t{alignement(taille)});
}

// The result is the loaded bytes as they are, whatever was planned: the new
// pixels go, and the plan with them.
static void garder_tel_quel()
{
	if (nouveaux != filecontent + taillechargee)
		rendre_tampon(nouveaux, taillenouveaux);
	rendre_tampon(reinterpret_cast<unsigned char *>(repris), taille_des_repris());
	nouveaux = nullptr;
	repris = nullptr;
	insertion = ajout = remplacesdebut = remplacesfin = taillenouveaux = 0;
	finduflux = faits = nrepris = gardes = atteint = 0;
	sansrepris = false;
}

static void cadrer()
{
	if (rien_a_cadrer() || filecontent == nullptr)
		return;
	if (!image_prise_en_charge() || !planifier()) {
		// What was planned before the image failed changes nothing.
		garder_tel_quel();
		afficher("erreur : image non prise en charge");
		return;
	}
	if (!allouer_pour_le_plan()) {
		manquer_de_memoire();
		return;
	}
	preparer_tables();
	if (en_flux()) {
		if (!lire_flux()) {
			// Nothing of the source has changed yet.
			garder_tel_quel();
			afficher("erreur : image non prise en charge");
			return;
		}
	} else {
		lignes = filecontent + offset;
		if (nouvelleprofondeur != profondeur) {
			monter_profondeur();
			lignes = nouveaux;
		}
		cadrer_lignes();
	}
	corriger_entete();
}

// A width or height of 0: the file comes back as it is, without a message.
static bool rien_a_cadrer()
{
	return largeur == 0 || hauteur == 0;
}

// As when the file does not fit in memory: an empty result, not a part of one.
static void manquer_de_memoire()
{
	afficher("erreur : m\xE9moire insuffisante");
	liberer_les_tampons();
}

// Whether the image fits the framing at all: its format, and every row
// inside the loaded bytes, or for a run-length picture a size that its
// result can have. Past it, no position that the framing computes needs a
// check. The plan may still refuse a palette that cannot gain black, and
// reading a run-length stream one that is malformed or that 24 bits cannot
// colour; none of them has changed a byte.
static bool image_prise_en_charge()
{
	if (!format_pris_en_charge() || largeur < 0 || offset < 0)
		return false;
	if (en_flux())
		// No run-length picture is stored top-down, and a few bytes of
		// stream could claim billions of pixels. A stream has at least
		// its end of picture.
		return hauteur > 0 && offset >= fin_des_entetes() && offset <= taillechargee - 2 &&
		       std::int64_t{largeur} * hauteur <= maxpixels;
	std::int64_t place = std::int64_t{taillechargee} - offset - octets_de_pixels();
	if (place < 0)
		return false;
	// Divides rather than multiplies: stride times rows can pass 2^63.
	return nombre_de_lignes() - 1 <= place / pas_de_ligne();
}

// Uncompressed pixels of 1 to 32 bits, run-length ones of 4 or 8, or bit
// fields of 16 or 32 behind a header that has their masks, where the header
// has its fields where they are read here; any other format would be
// blackened in the wrong places. The oldest header knows only palettes and
// 24 bits, and no compression field.
static bool format_pris_en_charge()
{
	if (tailleentete != 12 && tailleentete < 16)
		return false;
	switch (profondeur) {
	case 1:
	case 2:
	case 24:
		return compression == 0;
	case 4:
		return compression == 0 || compression == 2;
	case 8:
		return compression == 0 || compression == 1;
	case 16:
	case 32:
		return tailleentete != 12 &&
		       (compression == 0 || (tailleentete >= 40 && (compression == 3 || compression == 6)));
	default:
		return false;
	}
}

// Run-length pixels: compression 1 at 8 bits, 2 at 4, once the format is known.
static bool en_flux()
{
	return compression == 1 || compression == 2;
}

static std::int64_t octets_de_pixels()
{
	return (std::int64_t{profondeur} * largeur + 7) / 8;
}

static std::int64_t pas_de_ligne()
{
	return pas_pour(profondeur);
}

// Each row padded to a multiple of four bytes.
static std::int64_t pas_pour(std::int32_t bits)
{
	return (std::int64_t{bits} * largeur + 31) / 32 * 4;
}

// A negative height marks rows stored top-down; the frame is the same.
static std::int64_t nombre_de_lignes()
{
	return hauteur < 0 ? -std::int64_t{hauteur} : std::int64_t{hauteur};
}


// The plan, the one place that sets it: how the image is framed, decided
// before any byte changes. In place, with the black it holds; with a black
// entry put into its palette; with its pixels one depth up, where the
// palette has no room; or as a new stream. False when the palette can have
// no black.
static bool planifier()
{
	nouvelleprofondeur = profondeur;
	if (profondeur > 8)
		return choisir_noir();
	std::int64_t entrees = entrees_de_palette();
	indexnoir = index_du_noir(entrees);
	if (indexnoir < 0) {
		// A new entry at index `entrees`, after the last, before the
		// pixels.
		if (entrees == 0)
			return false;
		std::int64_t fin = fin_des_entetes() + taille_d_entree() * entrees;
		indexnoir = entrees;
		nouvelleprofondeur = profondeur_pour_le_noir(entrees);
		ajout = taille_d_entree() * entrees_ajoutees(entrees);
		insertion = remplacesdebut = remplacesfin = fin;
	}
	// The frame's index repeated through its byte; at 24 bits, black.
	noir[0] = nouvelleprofondeur > 8
			  ? 0
			  : static_cast<unsigned char>(indexnoir * (255 / ((1 << nouvelleprofondeur) - 1)));
	noiruni = true;
	if (en_flux() || nouvelleprofondeur != profondeur) {
		remplacesdebut = offset;
		if (!en_flux())
			remplacesfin = fin_des_lignes();
		taillenouveaux = en_flux() && nouvelleprofondeur != 24 ? place_des_nouveaux()
								       : pas_pour(nouvelleprofondeur) * nombre_de_lignes();
	}
	return true;
}

// The frame's pixel of a direct-colour image: black, with its alpha set
// where the image uses alpha.
static bool choisir_noir()
{
	std::uint32_t alpha = 0;
	if (!masque_alpha(alpha))
		return false;
	if (alpha != 0 && !alpha_utilise(alpha))
		alpha = 0;
	for (int i = 0; i < 4; ++i)
		noir[i] = static_cast<unsigned char>(alpha >> 8 * i);
	noiruni = alpha == 0;
	return true;
}

// The bits of a pixel that hold its alpha, 0 when it has none; false when
// the header names a mask that the file does not hold. Uncompressed 32-bit
// pixels keep it in their fourth byte.
static bool masque_alpha(std::uint32_t &alpha)
{
	if (compression == 0) {
		alpha = profondeur == 32 ? 0xFF000000u : 0;
		return true;
	}
	if (tailleentete < 56 && compression != 6)
		return true;
	if (taillechargee < 70)
		return false;
	alpha = lire_nombre(filecontent + 66, 4);
	if (profondeur == 16)
		alpha &= 0xFFFF;
	return true;
}

// Whether any pixel has a bit set under the alpha mask: readers take an
// image whose alpha is all 0 as opaque, so the frame follows the image.
// Eight bytes at a time, as they lie in memory, against the mask laid out
// the same way, whatever the machine's byte order.
static bool alpha_utilise(std::uint32_t alpha)
{
	std::int64_t n = profondeur / 8;
	unsigned char octets[8];
	for (int i = 0; i < 8; ++i)
		octets[i] = static_cast<unsigned char>(alpha >> 8 * (i % n));
	std::uint64_t masque;
	std::memcpy(&masque, octets, 8);
	std::int64_t longueur = octets_de_pixels(), entiers = longueur / 8 * 8;
	std::int64_t rangs = nombre_de_lignes(), pas = pas_de_ligne();
	for (std::int64_t r = 0; r < rangs; ++r) {
		const unsigned char *ligne = filecontent + offset + r * pas;
		std::uint64_t vus = 0, mot;
		for (std::int64_t i = 0; i < entiers; i += 8) {
			std::memcpy(&mot, ligne + i, 8);
			vus |= mot;
		}
		std::memset(octets, 0, 8);
		std::memcpy(octets, ligne + entiers, longueur - entiers);
		std::memcpy(&mot, octets, 8);
		if (((vus | mot) & masque) != 0)
			return true;
	}
	return false;
}

// The entries that count: the colours-used count where it is one of the
// depth's, else all the depth has, and of those only the entries that lie
// wholly before the pixels. Past them a reader takes its colours from the
// pixels' own bytes, which the frame changes.
static std::int64_t entrees_de_palette()
{
	std::int64_t entrees = std::int64_t{1} << profondeur;
	if (tailleentete >= 36) {
		std::int32_t utilisees = lire_entete(46, 4);
		if (utilisees >= 1 && utilisees <= entrees)
			entrees = utilisees;
	}
	std::int64_t debut = fin_des_entetes();
	std::int64_t stockees = offset < debut ? 0 : (offset - debut) / taille_d_entree();
	return stockees < entrees ? stockees : entrees;
}

// The oldest header's entries have no fourth byte.
static std::int64_t taille_d_entree()
{
	return tailleentete == 12 ? 3 : 4;
}

// The lowest index of a black entry among the `entrees` that count, -1 if
// none. They lie before the pixels, which lie in the loaded bytes.
static std::int64_t index_du_noir(std::int64_t entrees)
{
	std::int64_t debut = fin_des_entetes(), taille = taille_d_entree();
	for (std::int64_t i = 0; i < entrees; ++i) {
		const unsigned char *entree = filecontent + debut + taille * i;
		if (entree[0] == 0 && entree[1] == 0 && entree[2] == 0)
			return i;
	}
	return -1;
}

// Where the palette is full, one depth up: 8 bits go to 24, which need no
// entry, 4 to 8 and 1 or 2 to 4.
static std::int32_t profondeur_pour_le_noir(std::int64_t entrees)
{
	if (entrees < std::int64_t{1} << profondeur)
		return profondeur;
	return profondeur == 8 ? 24 : profondeur == 4 ? 8 : 4;
}

// One entry; or, one depth up behind a header without a colours-used count,
// whose readers take the whole palette of the new depth, all of the new
// depth's entries, black; none at 24 bits.
static std::int64_t entrees_ajoutees(std::int64_t entrees)
{
	if (nouvelleprofondeur == 24)
		return 0;
	if (nouvelleprofondeur != profondeur && tailleentete < 36)
		return (std::int64_t{1} << nouvelleprofondeur) - entrees;
	return 1;
}

// The end of the rows, of which the last may lack its padding.
static std::int64_t fin_des_lignes()
{
	std::int64_t fin = offset + pas_de_ligne() * nombre_de_lignes();
	return fin < taillechargee ? fin : taillechargee;
}

// The most that a new stream can take. One depth up, each element of the
// source gives one of its part between the frame's columns, its pixels a
// byte each, and where there are one or two, as many runs; each row adds
// the frame's runs at both ends, its end of line and the moves or the black
// that end it, 255 pixels each at most; and the pixels gathered may write a
// few bytes past the end.
static std::int64_t place_des_nouveaux()
{
	if (nouvelleprofondeur == profondeur)
		return place_a_sa_profondeur();
	return 2 * (taillechargee - offset) + nombre_de_lignes() * (largeur + 4 * ((std::int64_t{largeur} + 254) / 255) + 8) +
	       debordement;
}

// The most that a stream at its own depth can write: no more than its rows
// allow and, where a row has a middle, the source's elements.
//   - A row of the frame's, or of a picture with no middle, is runs of black
//     and its end, exactly.
//   - A row between the frame's rows gives each element of the source there
//     its part between the frame's columns, no longer than itself. It adds
//     the frame's two runs, its end, and moves of 255 pixels at most across
//     its middle. A move down that lands in the row splits those moves in
//     two, and its own four bytes pay for the one more.
static std::int64_t place_a_sa_profondeur()
{
	const std::int64_t milieu = rangees_du_milieu();
	const std::int64_t elements = milieu > 0 ? taillechargee - offset : 0;
	return elements + milieu * place_d_une_rangee_du_milieu() +
	       (nombre_de_lignes() - milieu) * place_d_une_rangee_noire();
}

// How many rows have pixels between the frame's columns and rows.
static std::int64_t rangees_du_milieu()
{
	return largeur > 2 * bord && hauteur > 2 * bord ? hauteur - 2 * bord : 0;
}

static std::int64_t place_d_une_rangee_du_milieu()
{
	return 4 * ((std::int64_t{largeur} - 2 * bord + 254) / 255) + 6;
}

// Runs of 255 pixels at most, and the row's end.
static std::int64_t place_d_une_rangee_noire()
{
	return 2 * ((std::int64_t{largeur} + 254) / 255) + 2;
}

// The new pixels' room; nothing to clear, as it is written before it is
// read.
static bool allouer_pour_le_plan()
{
	if (taillenouveaux == 0)
		return true;
	if (en_flux() && taillenouveaux <= reserve) {
		nouveaux = filecontent + taillechargee;
		return true;
	}
	nouveaux = allouer_tampon(taillenouveaux);
	return nouveaux != nullptr;
}

// The tables for the new pixels of this run, from the plan and the palette.
static void preparer_tables()
{
	if (nouvelleprofondeur == profondeur && !en_flux())
		return;
	if (nouvelleprofondeur == 24) {
		for (std::int64_t i = 0; i < 256; ++i)
			for (std::ptrdiff_t k = 0; k < 4; ++k)
				couleur_d_entree(couleurs[i] + 3 * k, i);
	} else if (nouvelleprofondeur != profondeur && !en_flux()) {
		// The pixels of a source byte, leftmost first, each in a half of
		// an output byte at 4 bits, or in a byte of its own at 8.
		int parpixel = 8 / profondeur;
		for (unsigned octet = 0; octet < 256; ++octet)
			for (int k = 0; k < parpixel; ++k) {
				unsigned index = octet >> (8 - profondeur * (k + 1)) & ((1u << profondeur) - 1);
				if (nouvelleprofondeur == 8)
					conversion[octet][k] = static_cast<unsigned char>(index);
				else if (k % 2 == 0)
					conversion[octet][k / 2] = static_cast<unsigned char>(deux_pixels(index, 0));
				else
					conversion[octet][k / 2] |= static_cast<unsigned char>(index);
			}
	} else if (monte_en_flux()) {
		for (unsigned octet = 0; octet < 256; ++octet)
			for (int k = 0; k < 8; ++k)
				motifs[octet][k] = static_cast<unsigned char>(k % 2 == 0 ? octet >> 4 : octet & 15);
	}
}

// Blue, green and red of a palette entry: the plan has checked that the
// whole palette lies before the pixels.
static void couleur_d_entree(unsigned char *entree, std::int64_t index)
{
	std::memcpy(entree, filecontent + fin_des_entetes() + taille_d_entree() * index, 3);
}

// Two pixels of 4 bits in one byte, the left one in the high half.
static unsigned deux_pixels(unsigned gauche, unsigned droite)
{
	return gauche << 4 | droite;
}

// Reads the run-length stream from the pixel position, in one pass, and
// writes each row as it goes: a new stream, or rows of 24 bits. A row of
// the new stream is the source's own: the frame's three pixels at each end,
// and between them the source's elements, those that lie wholly there kept
// as they are at the source's depth, else in their new form, and those that
// the frame's columns cut coded anew. False when the stream is malformed, or
// passes over a pixel that the frame does not cover, which 24 bits would
// have to colour; nothing of the result is kept then. Positions only ever move on, so each byte of the stream is
// read once, but at the source's depth and at 24 bits those of the
// elements that a middle row's run of them ends at, and the bytes of that
// run.
static bool lire_flux()
{
	const unsigned char *flux = filecontent;
	const std::int64_t charges = taillechargee;
	std::int64_t pos = offset, x = 0, y = 0;
	for (;;) {
		if (rangee_du_milieu(y) && x >= bord && x < fin_du_milieu()) {
			const std::int64_t debut = pos, depuis = x;
			if (monte_en_flux()) {
				pos = monter_le_milieu(y, pos, x);
			} else {
				pos = longer_le_milieu(pos, x);
				if (pos > debut)
					reprendre(y, debut, pos, depuis, x);
			}
		}
		if (charges - pos < 2)
			return false;
		const unsigned n = flux[pos], v = flux[pos + 1];
		pos += 2;
		if (n > 0) {
			// Pixels past the row's end are dropped.
			couper_serie(y, x, n, v);
			x = avancer(x, n);
		} else if (v == 0) {
			// Ends of line that follow one pass over whole rows, all of
			// them at once.
			std::int64_t rangees = 1;
			// Four at a time while eight bytes are zeros.
			for (std::uint64_t huitoctets; charges - pos >= 8; pos += 8, rangees += 4) {
				std::memcpy(&huitoctets, flux + pos, 8);
				if (huitoctets != 0)
					break;
			}
			for (; charges - pos >= 2 && flux[pos] == 0 && flux[pos + 1] == 0; pos += 2)
				++rangees;
			if (!passer(x, y, 0, y + rangees))
				return false;
			x = 0;
			y += rangees;
		} else if (v == 1) {
			finduflux = pos;
			finir_image(y);
			return true;
		} else if (v == 2) {
			if (charges - pos < 2)
				return false;
			const std::int64_t x2 = avancer(x, flux[pos]), y2 = y + flux[pos + 1];
			pos += 2;
			if (!passer(x, y, x2, y2))
				return false;
			x = x2;
			y = y2;
		} else {
			if (x + v > largeur || charges - pos < octets_du_litteral(v))
				return false;
			couper_litteral(y, x, v, flux + pos);
			x += v;
			pos += octets_du_litteral(v);
		}
	}
}

// Whether row y lies between the frame's rows, with pixels between its
// columns: a row the source's elements show in.
static bool rangee_du_milieu(std::int64_t y)
{
	return y >= bord && y < std::int64_t{hauteur} - bord && largeur > 2 * bord;
}

// The frame's right column, where a row's middle ends.
static std::int64_t fin_du_milieu()
{
	return std::int64_t{largeur} - bord;
}

// A 4-bit stream going to 8 bits, still a stream.
static bool monte_en_flux()
{
	return nouvelleprofondeur != profondeur && nouvelleprofondeur != 24;
}

// The elements from pos that lie wholly between the frame's columns from
// pixel x on: runs, literals and, but for rows of 24 bits, which have no
// pixel to skip, moves along the row. Where they stop, and x there. This
// is where a dense stream's time goes, and no byte is written: on x86-64
// eight runs at a time where the next sixteen bytes are runs that the row
// holds, as most of such a stream is, and thirty-two where they are short;
// then, in one step, those of the next eight runs that the row still holds;
// then the elements one at a time, eight of them, past which runs may
// follow again.
static std::int64_t longer_le_milieu(std::int64_t pos, std::int64_t &x)
{
	[[maybe_unused]] const unsigned char *flux = filecontent;
	[[maybe_unused]] const std::int64_t charges = taillechargee, findumilieu = fin_du_milieu();
	std::int64_t ici = x;
	for (;;) {
#ifdef __SSE2__
		for (std::int64_t somme; charges - pos >= 16 && series(flux + pos, 1, 255, somme) &&
					 ici + somme <= findumilieu;) {
			ici += somme;
			pos += 16;
			// Where eight times as many pixels would fit, short runs
			// go on thirty-two a step: a row of long ones tries no
			// step that is likely to fail.
			if (8 * somme > findumilieu - ici)
				continue;
			for (std::int64_t trentedeux; charges - pos >= 64 && series(flux + pos, 4, 255, trentedeux) &&
						      ici + trentedeux <= findumilieu;
			     pos += 64)
				ici += trentedeux;
		}
		if (charges - pos >= 16) {
			std::int64_t somme;
			pos += 2 * std::int64_t{series_qui_tiennent(flux + pos, findumilieu - ici, somme)};
			ici += somme;
		}
#endif
		int k = 0;
		while (k < 8 && element_du_milieu(pos, ici))
			++k;
		if (k < 8)
			break;
	}
	x = ici;
	return pos;
}

#ifdef __SSE2__
// How many of the eight elements in the sixteen bytes from `octets` are
// runs that fit, one after the other, in `place` pixels; `somme` is their
// pixels. The runs before the frame's column, or before a literal, are
// passed in one step however many they are.
static int series_qui_tiennent(const unsigned char *octets, std::int64_t place, std::int64_t &somme)
{
	// Eight sums of up to 8 * 255 pixels: 16 bits each hold them.
	typedef short huit_sommes __attribute__((vector_size(16)));
	const __m128i zero = _mm_setzero_si128();
	const __m128i n =
		_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(octets)), _mm_set1_epi16(0xFF));
	huit_sommes cumul = reinterpret_cast<huit_sommes>(n);
	cumul += reinterpret_cast<huit_sommes>(_mm_slli_si128(reinterpret_cast<__m128i>(cumul), 2));
	cumul += reinterpret_cast<huit_sommes>(_mm_slli_si128(reinterpret_cast<__m128i>(cumul), 4));
	cumul += reinterpret_cast<huit_sommes>(_mm_slli_si128(reinterpret_cast<__m128i>(cumul), 8));
	const short limite = static_cast<short>(place < 0x7FFF ? place : 0x7FFF);
	const __m128i refus = _mm_or_si128(_mm_cmpeq_epi16(n, zero),
					   _mm_cmpgt_epi16(reinterpret_cast<__m128i>(cumul), _mm_set1_epi16(limite)));
	const int k = std::countr_zero(static_cast<unsigned>(_mm_movemask_epi8(refus)) | 0x10000U) / 2;
	somme = k == 0 ? 0 : cumul[k - 1];
	return k;
}

// Whether the `blocs` times sixteen bytes from `octets` are runs of `plus`
// pixels at most; if so, `somme` is their pixels in all, one `psadbw` a
// block. A run has 255 pixels at most: with `plus` 255 only its count of 0,
// which makes no run, is checked.
static bool series(const unsigned char *octets, int blocs, int plus, std::int64_t &somme)
{
	const __m128i zero = _mm_setzero_si128(), comptes = _mm_set1_epi16(0xFF);
	const __m128i limite = _mm_set1_epi16(static_cast<short>(plus));
	__m128i refus = zero, sommes = zero;
	for (std::ptrdiff_t b = 0; b < blocs; ++b) {
		const __m128i n =
			_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(octets + 16 * b)), comptes);
		refus = _mm_or_si128(refus, _mm_cmpeq_epi16(n, zero));
		if (plus < 255)
			refus = _mm_or_si128(refus, _mm_cmpgt_epi16(n, limite));
		sommes += _mm_sad_epu8(n, zero);
	}
	somme = sommes[0] + sommes[1];
	return _mm_movemask_epi8(refus) == 0;
}
#endif

// One element at pos, from pixel x: false where it does not lie wholly
// before the frame's right column, or is not a run, a literal or a move
// along the row, which rows of 24 bits cannot have; else pos and x past it.
// Inline, as both walks take it an element at a time.
static inline bool element_du_milieu(std::int64_t &pos, std::int64_t &x)
{
	const unsigned char *flux = filecontent;
	const std::int64_t charges = taillechargee, findumilieu = fin_du_milieu();
	const bool deplacements = nouvelleprofondeur != 24;
	if (charges - pos < 2)
		return false;
	const unsigned n = flux[pos], v = flux[pos + 1];
	if (n > 0) {
		if (x + n > findumilieu)
			return false;
		x += n;
		pos += 2;
	} else if (v >= 3) {
		const std::int64_t octets = octets_du_litteral(v);
		if (x + v > findumilieu || charges - pos - 2 < octets)
			return false;
		x += v;
		pos += 2 + octets;
	} else if (v == 2 && deplacements && charges - pos >= 4 && flux[pos + 3] == 0 && x + flux[pos + 2] <= findumilieu) {
		x += flux[pos + 2];
		pos += 4;
	} else {
		return false;
	}
	return true;
}

// The bytes of a literal of n pixels after its two, padded to an even
// number.
static std::int64_t octets_du_litteral(unsigned n)
{
	const std::int64_t octets = profondeur == 8 ? n : (n + 1) / 2;
	return octets + (octets & 1);
}

// The elements of row y from `debut` to `fin` of the loaded bytes, over
// pixels `depuis` to x, all between the frame's columns: in a stream of the
// source's depth, its bytes as they are, kept where they lie or, if few,
// copied; else as pixels of 24 bits.
static void reprendre(std::int64_t y, std::int64_t debut, std::int64_t fin, std::int64_t depuis, std::int64_t x)
{
	entrer(y);
	atteint = x;
	if (nouvelleprofondeur == 24) {
		colorer_etendue(ligne_24(y) + 3 * depuis, debut, fin);
	} else if (fin - debut < seuil || !liste_des_repris()) {
		std::memcpy(nouveaux + faits, filecontent + debut, static_cast<std::size_t>(fin - debut));
		faits += fin - debut;
	} else {
		std::int64_t *piece = repris + 3 * nrepris++;
		piece[0] = faits;
		piece[1] = debut;
		piece[2] = fin - debut;
		gardes += fin - debut;
	}
}

// Whether the list of kept pieces is there, made at the first piece: a
// stream of short rows needs none. Without it, every piece is copied, as
// the new stream's room has the place for all of the source's. It is asked
// for once: a refusal can cost a system call, and rows can be millions.
static bool liste_des_repris()
{
	if (repris == nullptr && !sansrepris) {
		repris = reinterpret_cast<std::int64_t *>(allouer_tampon(taille_des_repris()));
		sansrepris = repris == nullptr;
	}
	return repris != nullptr;
}

// A stream at its own depth keeps at most one piece a row between the
// frame's rows, and a piece at least `seuil` bytes of the source's stream.
static std::int64_t taille_des_repris()
{
	if (!en_flux() || nouvelleprofondeur != profondeur)
		return 0;
	const std::int64_t pieces = (taillechargee - offset) / seuil, milieu = rangees_du_milieu();
	return 3 * std::int64_t{sizeof *repris} * (pieces < milieu ? pieces : milieu);
}

// Runs and literals of 8 bits from `debut` to `fin` of the loaded bytes, as
// pixels of 24 from p.
static void colorer_etendue(unsigned char *p, std::int64_t debut, std::int64_t fin)
{
	const unsigned char *flux = filecontent;
	for (std::int64_t pos = debut; pos < fin;) {
		const unsigned n = flux[pos], v = flux[pos + 1];
		if (n > 0) {
			p = colorer_serie(p, n, v);
			pos += 2;
		} else {
			p = colorer_indices(p, flux + pos + 2, v);
			pos += 2 + octets_du_litteral(v);
		}
	}
}

// Row y of a 4-bit stream going to 8 bits: the elements from pos that lie
// wholly between the frame's columns from pixel x on, as
// `longer_le_milieu` finds them, each written as it is found. Where they
// stop, and x there. A run of more than eight pixels alike stays a run, and
// a move stays as it is; the pixels of the others gather into literals of
// 255 at most. Most of a dense picture is short runs: on x86-64, eight at a
// time where the next sixteen bytes are eight runs of eight pixels or fewer
// that the row and the literal being gathered hold, their pixels laid from
// the table of patterns with no branch a run.
static std::int64_t monter_le_milieu(std::int64_t y, std::int64_t pos, std::int64_t &x)
{
	std::int64_t suivant = pos, apres = x;
	if (!element_du_milieu(suivant, apres))
		return pos;
	entrer(y);
	const unsigned char *flux = filecontent;
	[[maybe_unused]] const std::int64_t charges = taillechargee, findumilieu = fin_du_milieu();
	unsigned char *p = nouveaux + faits, *litteral = p;
	for (;;) {
#ifdef __SSE2__
		for (std::int64_t somme; p != litteral && charges - pos >= 16 && series(flux + pos, 1, 8, somme) &&
					 x + somme <= findumilieu && p - litteral - 2 + somme <= 255;
		     pos += 16, x += somme)
			for (int k = 0; k < 16; k += 2) {
				std::memcpy(p, motifs[flux[pos + k + 1]], 8);
				p += flux[pos + k];
			}
#endif
		int k = 0;
		for (; k < 8; ++k) {
			suivant = pos;
			apres = x;
			if (!element_du_milieu(suivant, apres))
				break;
			p = monter_element(flux + pos, p, litteral);
			pos = suivant;
			x = apres;
		}
		if (k < 8)
			break;
	}
	faits = fermer_litteral(litteral, p) - nouveaux;
	atteint = x;
	return pos;
}

// One 4-bit run, literal or move from `element`, at p in the new stream at
// 8 bits, on the literal gathered from `litteral` where it goes on one, a
// new one where its pixels would not fit. Where the stream goes on.
static unsigned char *monter_element(const unsigned char *element, unsigned char *p, unsigned char *&litteral)
{
	const unsigned n = element[0], v = element[1];
	if (n > 8 && v >> 4 == (v & 15)) {
		p = fermer_litteral(litteral, p);
		p[0] = static_cast<unsigned char>(n);
		p[1] = static_cast<unsigned char>(v & 15);
		return litteral = p + 2;
	}
	if (n == 0 && v == 2) {
		p = fermer_litteral(litteral, p);
		std::memcpy(p, element, 4);
		return litteral = p + 4;
	}
	const unsigned compte = n > 0 ? n : v;
	if (p == litteral || p - litteral - 2 + compte > 255)
		p = (litteral = fermer_litteral(litteral, p)) + 2;
	if (n > 0)
		return poser_paires(p, v, n);
	for (unsigned k = 0; k < v; k += 2) {
		p[k] = static_cast<unsigned char>(element[2 + k / 2] >> 4);
		p[k + 1] = element[2 + k / 2] & 15;
	}
	return p + compte;
}

// The n pixels of a 4-bit run of `octet`, a byte each from p, its two pixels
// in turn, eight bytes a store from the table of patterns; up to seven
// bytes past them are written. Where the literal goes on.
static unsigned char *poser_paires(unsigned char *p, unsigned octet, unsigned n)
{
	for (unsigned k = 0; k < n; k += 8)
		std::memcpy(p + k, motifs[octet], 8);
	return p + n;
}

// The pixels gathered from `litteral` + 2 to p made an element: a literal,
// padded, or runs where there are one or two. Where the stream goes on.
static unsigned char *fermer_litteral(unsigned char *litteral, unsigned char *p)
{
	const std::int64_t n = p - litteral - 2;
	if (n >= 3) {
		litteral[0] = 0;
		litteral[1] = static_cast<unsigned char>(n);
		if (n % 2 == 1)
			*p++ = 0;
		return p;
	}
	if (n <= 0)
		return litteral;
	const unsigned char premier = litteral[2], second = litteral[3];
	const unsigned char series[4] = {1, premier, 1, second};
	std::memcpy(litteral, series, static_cast<std::size_t>(2 * n));
	return litteral + 2 * n;
}

// Past the row's end every position is alike: x stops just beyond it.
static std::int64_t avancer(std::int64_t x, std::int64_t n)
{
	return x + n > largeur ? largeur + 1 : x + n;
}

// The part of an element over pixels x to x + n of row y that lies between
// the frame's columns, from a to b; false where none does.
static bool au_milieu(std::int64_t y, std::int64_t x, std::int64_t n, std::int64_t &a, std::int64_t &b)
{
	const std::int64_t findumilieu = fin_du_milieu();
	a = x > bord ? x : bord;
	b = x + n < findumilieu ? x + n : findumilieu;
	return a < b && rangee_du_milieu(y);
}

// The frame's left pixels, where row y has nothing yet: whatever the
// source drew there, they are black.
static inline void entrer(std::int64_t y)
{
	if (atteint != 0)
		return;
	atteint = bord;
	if (nouvelleprofondeur == 24)
		std::memset(ligne_24(y), 0, 3 * bord);
	else
		sortir_series(bord, noir[0]);
}

// A run of n pixels of `octet` from x in row y: what lies between the
// frame's columns. At 4 bits, a run cut at an odd pixel starts with its
// second one; one depth up, two pixels that differ alternate in a literal.
static void couper_serie(std::int64_t y, std::int64_t x, std::int64_t n, unsigned octet)
{
	std::int64_t a, b;
	if (!au_milieu(y, x, n, a, b))
		return;
	entrer(y);
	atteint = b;
	const std::int64_t m = b - a;
	if (profondeur == 4 && (a - x) % 2 == 1)
		octet = deux_pixels(octet & 15, octet >> 4);
	if (nouvelleprofondeur == 24) {
		colorer_serie(ligne_24(y) + 3 * a, m, octet);
	} else if (nouvelleprofondeur == profondeur) {
		sortir_series(m, octet);
	} else if (octet >> 4 == (octet & 15)) {
		sortir_series(m, octet & 15);
	} else {
		sortir_alternes(m, octet);
	}
}

// m pixels of a 4-bit run of `octet`, one depth up: its two pixels in turn,
// coded as `sortir_pixels` codes pixels. Apart, so that the common runs
// need no array on the stack.
static void sortir_alternes(std::int64_t m, unsigned octet)
{
	unsigned char pixels[255];
	pixels[0] = static_cast<unsigned char>(octet >> 4);
	pixels[1] = static_cast<unsigned char>(octet & 15);
	for (std::int64_t k = 2; k < m; ++k)
		pixels[k] = pixels[k % 2];
	sortir_pixels(pixels, m);
}

// A literal of n pixels from x in row y, its pixels from `octets`: what
// lies between the frame's columns.
static void couper_litteral(std::int64_t y, std::int64_t x, std::int64_t n, const unsigned char *octets)
{
	std::int64_t a, b;
	if (!au_milieu(y, x, n, a, b))
		return;
	entrer(y);
	atteint = b;
	unsigned char pixels[255];
	for (std::int64_t k = 0; k < b - a; ++k) {
		const std::int64_t i = a - x + k;
		pixels[k] = static_cast<unsigned char>(profondeur == 8 ? octets[i]
						       : i % 2 == 0   ? octets[i / 2] >> 4
								      : octets[i / 2] & 15);
	}
	if (nouvelleprofondeur == 24)
		colorer_indices(ligne_24(y) + 3 * a, pixels, b - a);
	else
		sortir_pixels(pixels, b - a);
}

// Pixels x to x + n of row y are passed over: those between the frame's
// columns stay skipped. Rows of 24 bits have no pixel to skip: false there.
static bool couper_saut(std::int64_t y, std::int64_t x, std::int64_t n)
{
	std::int64_t a, b;
	if (!au_milieu(y, x, n, a, b))
		return true;
	if (nouvelleprofondeur == 24)
		return false;
	entrer(y);
	atteint = b;
	sortir_deplacements(b - a);
	return true;
}

// The pixels from x in row y up to x2 in row y2 are passed over and stay
// skipped; each row left behind is complete.
static bool passer(std::int64_t x, std::int64_t y, std::int64_t x2, std::int64_t y2)
{
	if (y2 > y) {
		// A row with nothing drawn yet between the frame's columns is
		// passed over from end to end, as the rows after it.
		if (atteint != 0) {
			if (!fermer_rangee(y, false))
				return false;
			++y;
		}
		if (y < y2 && !rangees_entieres(y, y2 < hauteur ? y2 : hauteur, false))
			return false;
		x = 0;
	}
	// An end of line passes over no pixel of the row it lands in, and
	// makes no call for it: millions of rows can end so.
	return x2 == x || couper_saut(y2, x, x2 - x);
}

// Where the picture ends, the rest of row y and every row above it are
// unreached: readers show them black, so they are written as runs of the
// frame's index. A stream's last row ends with the end of the picture
// rather than a line's.
static void finir_image(std::int64_t y)
{
	if (y < hauteur) {
		fermer_rangee(y, true);
		rangees_entieres(y + 1, hauteur, true);
	}
	if (nouvelleprofondeur != 24)
		nouveaux[faits - 1] = 1;
}

// Row y is complete: the rest of it skipped, or black once the picture has
// ended (`terminee`), then the frame's right pixels, and the row's end. A
// row of the frame's is black whatever the source drew in it, and so is a
// row that the stream never reached at all.
static bool fermer_rangee(std::int64_t y, bool terminee)
{
	if (!rangee_du_milieu(y) || (terminee && atteint == 0)) {
		rangee_noire(y);
	} else {
		// Most rows end with their last element at the frame's column or
		// past it: nothing is left to skip.
		if (!terminee && atteint < fin_du_milieu() && !couper_saut(y, atteint, fin_du_milieu() - atteint))
			return false;
		entrer(y);
		noircir_la_fin(y);
	}
	atteint = 0;
	return true;
}

// Rows y to fin - 1, nothing drawn in them: skipped, or black once the
// picture has ended (`terminee`). Rows of one kind code alike: the first
// is coded and its bytes copied for the others, so that a stream crossing
// millions of rows with a few bytes costs what writing their bytes costs.
static bool rangees_entieres(std::int64_t y, std::int64_t fin, bool terminee)
{
	while (y < fin) {
		const std::int64_t limite = y < bord ? bord : y < std::int64_t{hauteur} - bord ? hauteur - bord : hauteur;
		const std::int64_t jusque = limite < fin ? limite : fin, debut = faits;
		if (!fermer_rangee(y, terminee))
			return false;
		if (nouvelleprofondeur != 24)
			copier_rangees(debut, faits - debut, jusque - y - 1);
		else
			// Rows of 24 bits lie apart: each is written, and as the
			// first did, none fails.
			for (std::int64_t r = y + 1; r < jusque; ++r)
				fermer_rangee(r, terminee);
		y = jusque;
	}
	return true;
}

// n copies of the new stream's bytes from `debut`, `longueur` of them, at its
// end: the first copied, then what is copied so far, doubling.
static void copier_rangees(std::int64_t debut, std::int64_t longueur, std::int64_t n)
{
	if (n <= 0)
		return;
	unsigned char *p = nouveaux + faits;
	const std::int64_t total = longueur * n;
	std::memcpy(p, nouveaux + debut, static_cast<std::size_t>(longueur));
	for (std::int64_t fait = longueur, encore; fait < total; fait += encore) {
		encore = fait < total - fait ? fait : total - fait;
		std::memcpy(p + fait, p, static_cast<std::size_t>(encore));
	}
	faits += total;
}

// A row all of the frame's black.
static void rangee_noire(std::int64_t y)
{
	if (nouvelleprofondeur == 24) {
		std::memset(ligne_24(y), 0, static_cast<std::size_t>(pas_pour(24)));
		return;
	}
	sortir_series(largeur, noir[0]);
	sortir_fin_de_rangee();
}

// Row y black from where it stands to its end, and ended: a line's end, or
// at 24 bits the padding.
static void noircir_la_fin(std::int64_t y)
{
	if (nouvelleprofondeur == 24) {
		std::memset(ligne_24(y) + 3 * atteint, 0, static_cast<std::size_t>(pas_pour(24) - 3 * atteint));
		return;
	}
	sortir_series(largeur - atteint, noir[0]);
	sortir_fin_de_rangee();
}

// Row y of 24 bits.
static unsigned char *ligne_24(std::int64_t y)
{
	return nouveaux + y * pas_pour(24);
}

// n pixels of index `index` of 24 bits from p, from the colour table, four
// pixels at a time, as most runs of a dense picture are four pixels or
// fewer: up to three pixels past the last are written. Between the frame's
// columns its right pixels follow, so they stay in the row, and are written
// again. Where the row goes on.
static unsigned char *colorer_serie(unsigned char *p, std::int64_t n, unsigned index)
{
	// Two numbers stay in registers. An array went to the stack and back
	// each step, which cost a stream going to 24 bits 5 % of its time.
	std::uint64_t premiers;
	std::uint32_t derniers;
	std::memcpy(&premiers, couleurs[index], 8);
	std::memcpy(&derniers, couleurs[index] + 8, 4);
	for (std::ptrdiff_t k = 0; k < n; k += 4) {
		std::memcpy(p + 3 * k, &premiers, 8);
		std::memcpy(p + 3 * k + 8, &derniers, 4);
	}
	return p + 3 * n;
}

// n pixels of 24 bits from p, from their indices: four bytes a pixel from
// the colour table, of which the next pixel's overwrites the fourth, and
// one byte past the last, four pixels a step. Where the row goes on.
static unsigned char *colorer_indices(unsigned char *p, const unsigned char *indices, std::int64_t n)
{
	std::int64_t k = 0;
	for (; k + 4 <= n; k += 4)
		for (std::int64_t i = k; i < k + 4; ++i)
			std::memcpy(p + 3 * i, couleurs[indices[i]], 4);
	for (; k < n; ++k)
		std::memcpy(p + 3 * k, couleurs[indices[k]], 4);
	return p + 3 * n;
}

// n pixels, 255 at most, at the new stream's depth: a literal where they
// are three or more, else runs, as a literal of one or two pixels would be
// an escape.
static void sortir_pixels(const unsigned char *pixels, std::int64_t n)
{
	const bool huit = nouvelleprofondeur == 8;
	if (n >= 3) {
		sortir_litteral(pixels, n);
	} else if (!huit) {
		sortir_series(n, deux_pixels(pixels[0], n == 2 ? pixels[1] : 0));
	} else if (n == 2 && pixels[0] == pixels[1]) {
		sortir_series(2, pixels[0]);
	} else {
		for (std::int64_t k = 0; k < n; ++k)
			sortir_series(1, pixels[k]);
	}
}

// A literal of n pixels, 3 to 255, of 8 bits or of 4, padded to an even
// number of bytes; at 4 bits, an odd number of pixels ends with half a
// byte.
static void sortir_litteral(const unsigned char *pixels, std::int64_t n)
{
	const bool huit = nouvelleprofondeur == 8;
	unsigned char *p = nouveaux + faits;
	const std::int64_t octets = huit ? n : (n + 1) / 2;
	p[0] = 0;
	p[1] = static_cast<unsigned char>(n);
	if (huit)
		std::memcpy(p + 2, pixels, static_cast<std::size_t>(n));
	else
		for (std::int64_t k = 0; k < octets; ++k)
			p[2 + k] = static_cast<unsigned char>(deux_pixels(pixels[2 * k], 2 * k + 1 < n ? pixels[2 * k + 1] : 0));
	if (octets % 2 == 1)
		p[2 + octets] = 0;
	faits += 2 + octets + (octets & 1);
}

// n pixels of `octet` as runs of 255 at most. The stream's end stays in a
// local: each store into the stream would make the compiler load it again.
static void sortir_series(std::int64_t n, unsigned octet)
{
	unsigned char *p = nouveaux + faits;
	for (std::int64_t k; n > 0; n -= k, p += 2) {
		k = n < 255 ? n : 255;
		p[0] = static_cast<unsigned char>(k);
		p[1] = static_cast<unsigned char>(octet);
	}
	faits = p - nouveaux;
}

// Moves across n pixels of the row, 255 at most each, as runs are.
static void sortir_deplacements(std::int64_t n)
{
	unsigned char *p = nouveaux + faits;
	for (std::int64_t k; n > 0; n -= k, p += 4) {
		k = n < 255 ? n : 255;
		p[0] = 0;
		p[1] = 2;
		p[2] = static_cast<unsigned char>(k);
		p[3] = 0;
	}
	faits = p - nouveaux;
}

static void sortir_fin_de_rangee()
{
	unsigned char *p = nouveaux + faits;
	p[0] = 0;
	p[1] = 0;
	faits += 2;
}

// Rows of 1, 2 or 4 bits to 4 or 8, with every index kept, or rows of 8 bits
// to 24, each pixel its palette colour; a source byte at a time, from the
// tables.
static void monter_profondeur()
{
	std::int64_t ancien = pas_de_ligne(), nouveau = pas_pour(nouvelleprofondeur);
	for (std::int64_t r = 0; r < nombre_de_lignes(); ++r)
		convertir_ligne(nouveaux + r * nouveau, filecontent + offset + r * ancien);
}

// The bytes that the tables write for a source byte's pixels past the row's
// end still lie in the row; those bits, and the padding, are cleared.
static void convertir_ligne(unsigned char *ligne, const unsigned char *source)
{
	std::int64_t fin = (std::int64_t{nouvelleprofondeur} * largeur + 7) / 8;
	if (nouvelleprofondeur == 24) {
		colorer(ligne, source);
	} else {
		// Two output bytes a source byte, from 2 bits to 4 and from 4 to
		// 8, or four, from 1 to 4.
		std::int64_t octets = octets_de_pixels();
		if (nouvelleprofondeur / profondeur == 2)
			for (std::int64_t i = 0; i < octets; ++i)
				std::memcpy(ligne + 2 * i, conversion[source[i]], 2);
		else
			for (std::int64_t i = 0; i < octets; ++i)
				std::memcpy(ligne + 4 * i, conversion[source[i]], 4);
		int reste = static_cast<int>(std::int64_t{nouvelleprofondeur} * largeur % 8);
		if (reste != 0)
			ligne[fin - 1] = static_cast<unsigned char>(ligne[fin - 1] & (0xFF << (8 - reste)));
	}
	std::memset(ligne + fin, 0, static_cast<std::size_t>(pas_pour(nouvelleprofondeur) - fin));
}

// A row of 24 bits from its indices, the last pixel's three bytes alone,
// as the row may have no padding after them.
static void colorer(unsigned char *ligne, const unsigned char *indices)
{
	const std::int64_t dernier = largeur - 1;
	std::memcpy(colorer_indices(ligne, indices, dernier), couleurs[indices[dernier]], 3);
}

static void cadrer_lignes()
{
	std::int64_t n = nombre_de_lignes();
	std::int64_t pas = pas_pour(nouvelleprofondeur);
	std::int64_t haut = n < bord ? n : bord;
	ligne_complete(0, haut);
	ligne_complete(pas * (n - haut), haut);
	for (std::int64_t r = haut; r < n - haut; ++r)
		ligne_vide(pas * r);
}

static void ligne_complete(std::int64_t debut, std::int64_t n)
{
	std::int64_t pas = pas_pour(nouvelleprofondeur);
	for (std::int64_t i = 0; i < n; ++i)
		noircir(debut + i * pas, 0, largeur);
}

// In an image narrower than two frames the two ends overlap and the whole
// row turns black.
static void ligne_vide(std::int64_t debut)
{
	std::int64_t bout = largeur < bord ? largeur : bord;
	noircir(debut, 0, bout);
	noircir(debut, largeur - bout, largeur);
}

// Pixels debut to fin - 1 of the row at `position` from the first row take the
// frame's colour. Below 8 bits a pixel, those at either end that share a
// byte with pixels outside the range change bit by bit.
static void noircir(std::int64_t position, std::int64_t debut, std::int64_t fin)
{
	unsigned char *octets = lignes + position;
	std::int64_t parpixel = nouvelleprofondeur < 8 ? 1 : nouvelleprofondeur / 8;
	std::int64_t paroctet = nouvelleprofondeur < 8 ? 8 / nouvelleprofondeur : 1;
	for (; debut < fin && debut % paroctet != 0; ++debut)
		noircir_bits(octets, debut);
	for (; fin > debut && fin % paroctet != 0; --fin)
		noircir_bits(octets, fin - 1);
	unsigned char *p = octets + debut / paroctet * parpixel;
	std::int64_t longueur = (fin - debut) / paroctet * parpixel;
	if (noiruni)
		std::memset(p, noir[0], longueur);
	else
		for (std::int64_t i = 0; i < longueur; i += parpixel)
			std::memcpy(p + i, noir, parpixel);
}

// Pixel x of a row of fewer than 8 bits a pixel.
static void noircir_bits(unsigned char *octets, std::int64_t x)
{
	unsigned masque = ((1u << nouvelleprofondeur) - 1) << decalage(x);
	unsigned char &octet = octets[x * nouvelleprofondeur / 8];
	octet = static_cast<unsigned char>((octet & ~masque) | (noir[0] & masque));
}

// How far pixel x of a row of fewer than 8 bits a pixel lies from the low end
// of its byte: the leftmost pixel is in the most significant bits.
static int decalage(std::int64_t x)
{
	return 8 - nouvelleprofondeur - static_cast<int>(x * nouvelleprofondeur % 8);
}

// The header says what the result holds: where its pixels start, how many
// entries its palette has, their depth and compression, how long the pixels
// and the file are, and where a profile after them lies. Only the fields
// that the header has are written.
static void corriger_entete()
{
	if (ajout == 0 && taillenouveaux == 0)
		return;
	if (std::int64_t{lire_nombre(filecontent + 2, 4)} == taillechargee)
		ecrire_nombre(filecontent + 2, 4, taille_du_resultat());
	ecrire_nombre(filecontent + 10, 4, offset + ajout);
	if (ajout > 0)
		ecrire_champ(46, 4, indexnoir + 1);
	if (taillenouveaux != 0) {
		ecrire_champ(tailleentete == 12 ? 24 : 28, 2, nouvelleprofondeur);
		if (en_flux())
			ecrire_champ(30, 4, nouvelleprofondeur == 24 ? 0 : nouvelleprofondeur == 8 ? 1 : 2);
		ecrire_champ(34, 4, taille_des_nouveaux());
	}
	deplacer_profil();
}

// Where the source's pixels end: for a stream, after its end of picture.
static std::int64_t fin_des_remplaces()
{
	return en_flux() ? finduflux : remplacesfin;
}

// The new pixels' bytes: a new stream's made and kept ones, rows all of
// theirs.
static std::int64_t taille_des_nouveaux()
{
	return en_flux() && nouvelleprofondeur != 24 ? faits + gardes : taillenouveaux;
}

// The loaded bytes with the black entries put in and the new pixels in the
// place of the old.
static std::int64_t taille_du_resultat()
{
	return taillechargee + ajout + taille_des_nouveaux() - (fin_des_remplaces() - remplacesdebut);
}

// A profile embedded in the file, or the name of one, moves with the bytes
// before it; whether it really lies there is not checked.
static void deplacer_profil()
{
	if (tailleentete < 124)
		return;
	std::uint32_t espace = lire_nombre(filecontent + 70, 4);
	if (espace != 0x4D424544 && espace != 0x4C494E4B)
		return;
	std::int64_t ancien = 14 + std::int64_t{lire_nombre(filecontent + 126, 4)}, nouveau = ancien;
	if (ancien >= insertion)
		nouveau += ajout;
	if (ancien >= fin_des_remplaces())
		nouveau += taille_des_nouveaux() - (fin_des_remplaces() - remplacesdebut);
	ecrire_nombre(filecontent + 126, 4, nouveau - 14);
}

// A field of the information header, where the header has it.
static void ecrire_champ(std::int32_t debut, std::int32_t longueur, std::int64_t valeur)
{
	if (champ_present(debut, longueur))
		ecrire_nombre(filecontent + debut, longueur, valeur);
}

// Little-endian, modulo 2^(8 longueur).
static void ecrire_nombre(unsigned char *octets, std::int32_t longueur, std::int64_t valeur)
{
	for (std::int32_t i = 0; i < longueur; ++i)
		octets[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(valeur) >> 8 * i);
}

static void enregistrer_image_cadree()
{
	// A pipe opened for update would have the tool as its own reader, and
	// swallow the result: it and any device are opened as a shell's
	// redirect opens them, for writing only, with nothing to reserve.
	bool ordinaire = sortie_ordinaire();
	cadreBMPfile = std::fopen(outfilename, ordinaire ? "wb+" : "wb");
	if (cadreBMPfile != nullptr) {
		// Each piece goes to the file as it is, not through a small buffer.
		std::setvbuf(cadreBMPfile, nullptr, _IONBF, 0);
		if (ordinaire)
			reserver_les_blocs();
	}
	if (cadreBMPfile == nullptr || !ecrire_et_fermer())
		afficher("erreur d'\xE9" "criture");
}

// Whether the result is a plain file, or one that the open will create.
static bool sortie_ordinaire()
{
	struct stat etat;
	return stat(outfilename, &etat) != 0 || (etat.st_mode & S_IFMT) == S_IFREG;
}

// Blocks reserved at once spare the filesystem allocating them one by one,
// and ext4 the flush at close that it gives a file emptied and written
// anew. Not on tmpfs, which would clear every page only for the write to
// fill it again. A hint only: where it fails, the write goes on as it would
// have. The size stays that of what is written, so a failed write still
// leaves a result visibly short.
static void reserver_les_blocs()
{
#ifdef __linux__
	struct statfs systeme;
	int fd = fileno(cadreBMPfile);
	std::int64_t taille = taille_du_resultat();
	if (taille > 0 && fstatfs(fd, &systeme) == 0 && systeme.f_type != TMPFS_MAGIC)
		fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, taille);
#endif
}

// False if any byte may not have reached the file. The result goes out in
// its pieces, each from where it lies: a frame drawn in place is one piece,
// the whole loaded buffer.
static bool ecrire_et_fermer()
{
	static const unsigned char zeros[maxajout] = {};
	std::int64_t fin = fin_des_remplaces();
	bool complet = ecrire(filecontent, insertion) && ecrire(zeros, ajout) &&
		       ecrire(filecontent + insertion, remplacesdebut - insertion) && ecrire_nouveaux() &&
		       ecrire(filecontent + fin, taillechargee - fin) && vider_les_rassembles();
	// Should the stream have kept a buffer all the same, a full disk shows
	// only when it is flushed, and not every runtime's close reports that.
	complet = std::fflush(cadreBMPfile) == 0 && complet;
	return std::fclose(cadreBMPfile) == 0 && complet;
}

// The new pixels: the bytes made, and between them the pieces of the
// source's stream kept where they lie.
static bool ecrire_nouveaux()
{
	std::int64_t fait = 0;
	for (const std::int64_t *piece = repris; piece < repris + 3 * nrepris; piece += 3) {
		if (!ecrire(nouveaux + fait, piece[0] - fait) || !ecrire(filecontent + piece[1], piece[2]))
			return false;
		fait = piece[0];
	}
	return ecrire(nouveaux + fait, taille_des_nouveaux() - gardes - fait);
}

// Short pieces are gathered, so that a stream's thousands of pieces take
// about as many writes as its mebibytes.
static bool ecrire(const unsigned char *octets, std::int64_t taille)
{
	if (taille == 0)
		return true;
	if (taille >= direct)
		return vider_les_rassembles() && ecrire_tel_quel(octets, taille);
	std::size_t n = static_cast<std::size_t>(taille);
#ifdef _WIN32
	// Copied: Windows has no gather write for such pieces.
	if (remplie + n > morceau) {
		const std::size_t k = morceau - remplie;
		std::memcpy(fenetre + remplie, octets, k);
		remplie = morceau;
		if (!vider_les_rassembles())
			return false;
		octets += k;
		n -= k;
	}
	std::memcpy(fenetre + remplie, octets, n);
	remplie += n;
	return true;
#else
	rassembles[nrassembles++] = iovec{const_cast<unsigned char *>(octets), n};
	remplie += n;
	return (nrassembles < IOV_MAX && remplie < morceau) || vider_les_rassembles();
#endif
}

// What is gathered goes out; the list or the window is empty again.
static bool vider_les_rassembles()
{
#ifdef _WIN32
	const std::size_t n = remplie;
	remplie = 0;
	return std::fwrite(fenetre, 1, n, cadreBMPfile) == n;
#else
	remplie = 0;
	iovec *piece = rassembles;
	int reste = nrassembles;
	nrassembles = 0;
	while (reste > 0) {
		const ssize_t ecrits = writev(fileno(cadreBMPfile), piece, reste);
		if (ecrits < 0 && errno == EINTR)
			continue;
		if (ecrits <= 0)
			return false;
		// A write that stops short goes on from the byte after its last.
		std::size_t fait = static_cast<std::size_t>(ecrits);
		for (; reste > 0 && fait >= piece->iov_len; --reste)
			fait -= piece++->iov_len;
		if (reste > 0) {
			piece->iov_base = static_cast<unsigned char *>(piece->iov_base) + fait;
			piece->iov_len -= fait;
		}
	}
	return true;
#endif
}

// A mebibyte at a time: on ext4 one write of a whole large buffer often
// stalls for tens of milliseconds after other large writes, and pieces of
// this size rarely do.
static bool ecrire_tel_quel(const unsigned char *octets, std::int64_t taille)
{
	std::size_t voulus = static_cast<std::size_t>(taille);
	for (std::size_t fait = 0; fait < voulus; fait += morceau) {
		std::size_t n = morceau_suivant(fait, voulus);
		if (std::fwrite(octets + fait, 1, n, cadreBMPfile) != n)
			return false;
	}
	return true;
}

static int quitter()
{
	liberer_les_tampons();
	afficher_ligne("Appuyer sur la toucher ENTREE pour finir!", "");
	int c;
	do
		c = std::getchar();
	while (c != EOF && c != '\n');
	return 0;
}

// Only a text with a letter beyond ASCII asks what reads it, so that a run
// that prints none makes no call for it.
static void afficher(const char *texte)
{
	for (const char *c = texte; *c != '\0'; ++c)
		if (static_cast<unsigned char>(*c) >= 0x80) {
			if (afficher_pour_un_lecteur(texte))
				return;
			break;
		}
	std::fputs(texte, stdout);
}

static void afficher_ligne(const char *texte, const char *suite)
{
	afficher(texte);
	afficher(suite);
	std::putchar('\n');
	std::fflush(stdout);
}

static void afficher_nombre(const char *texte, std::int32_t valeur)
{
	std::printf("%s%" PRId32 "\n", texte, valeur);
	std::fflush(stdout);
}

// Writes the text as a person at this console reads it, and says whether it
// did; false when a program reads it, which gets the bytes as they are. Each
// ISO 8859-1 byte is the Unicode character of the same number.
static bool afficher_pour_un_lecteur(const char *texte)
{
#ifdef _WIN32
	return afficher_en_console(texte);
#else
	return locale_utf8() && isatty(STDOUT_FILENO) && afficher_en_utf8(texte);
#endif
}

#ifdef _WIN32
// Whatever its code page, a console shows wide characters as they are.
static bool afficher_en_console(const char *texte)
{
	HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
	DWORD mode;
	if (!GetConsoleMode(console, &mode))
		return false;
	// What stdio still holds goes first, or the texts would change places.
	std::fflush(stdout);
	wchar_t large[64];
	DWORD n = 0, ecrits;
	for (const char *c = texte; *c != '\0'; ++c) {
		large[n++] = static_cast<unsigned char>(*c);
		if (n == 64 || c[1] == '\0') {
			WriteConsoleW(console, large, n, &ecrits, nullptr);
			n = 0;
		}
	}
	return true;
}
#else
// Through stdio, so that the texts keep their order.
static bool afficher_en_utf8(const char *texte)
{
	for (const char *c = texte; *c != '\0'; ++c) {
		unsigned char octet = static_cast<unsigned char>(*c);
		if (octet < 0x80) {
			std::putchar(octet);
		} else {
			std::putchar(0xC0 | octet >> 6);
			std::putchar(0x80 | (octet & 0x3F));
		}
	}
	return true;
}

// Read from the variables, not set with setlocale: a static program may lack
// the data of the very locale that the terminal uses.
static bool locale_utf8()
{
	static const char *const noms[] = {"LC_ALL", "LC_CTYPE", "LANG"};
	for (const char *nom : noms) {
		const char *valeur = std::getenv(nom);
		if (valeur == nullptr || *valeur == '\0')
			continue;
		// A value with no language part, as "UTF-8", is the codeset alone.
		const char *point = std::strchr(valeur, '.');
		const char *jeu = point == nullptr ? valeur : point + 1;
		std::size_t longueur = std::strcspn(jeu, "@");
		return meme_nom(jeu, longueur, "utf-8") || meme_nom(jeu, longueur, "utf8");
	}
	return false;
}

// Whether the first `longueur` characters of `nom` are `attendu`, in any case.
static bool meme_nom(const char *nom, std::size_t longueur, const char *attendu)
{
	if (longueur != std::strlen(attendu))
		return false;
	for (std::size_t i = 0; i < longueur; ++i)
		if (std::tolower(static_cast<unsigned char>(nom[i])) != attendu[i])
			return false;
	return true;
}
#endif
