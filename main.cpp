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
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif
// The program is built for every x86-64, and asks the processor it runs on
// whether it can code a 4-bit word's runs at once (see
// `coder_mot_d_un_coup`); a build for the plain SSE2 path alone defines
// CADRE_SANS_AVX512.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(CADRE_SANS_AVX512)
#define AVX512 1
#include <immintrin.h>
#define POUR_AVX512 [[gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2")]]
#endif

// The encoder's element, inlined in each loop that runs it, as the
// compilers would not otherwise: the loops keep their output pointers in
// registers.
#if defined(__GNUC__)
#define EN_LIGNE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define EN_LIGNE __forceinline
#else
#define EN_LIGNE inline
#endif
// And a coder kept out of the function that calls it, where the compilers
// would inline it with the others: its registers are then allotted apart
// from theirs, and a change to it leaves their code as it was.
#if defined(__GNUC__)
#define A_PART [[gnu::noinline]]
#elif defined(_MSC_VER)
#define A_PART __declspec(noinline)
#else
#define A_PART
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
// One row of a run-length picture as it is read, a cell a pixel: an index,
// or `saute` where a move or an end of line passed over it. Past the row's
// end lie `marge` cells that match no pixel, so that the encoder reads ahead
// without a check: it copies 16 cells from any pixel, gathers marks 8 cells
// at a time from up to two cells past the end, and pairs each of a word's
// 64 cells with the next from any word of the row. `saute` is one past
// the largest index, and so, going to 24 bits, also the frame's black
// (`indexnoir`, where `couleurs` holds black): a skipped cell is then
// coloured black, which is right only because `sauter` refuses at 24 bits
// every skip that the frame does not cover.
static std::uint16_t *rangee = nullptr;
static const std::uint16_t saute = 256;
static const std::uint16_t horsrangee = 0xFFFF;
static const std::int64_t marge = 64;
// What the encoder marks of the row, a cell a bit and 8 cells a byte, to
// find the next one: from `marques`, where a literal must stop (a run of
// three or more, or a skipped pixel, starts); after them, where a run ends.
static unsigned char *marques = nullptr;
// What reading a run-length stream finds: the loaded byte just after its end
// of picture, and the bytes of the new stream written to `nouveaux`; and
// where in them a row passed over from end to end, but for the frame, was
// coded, and how long it is (0 until one is): every such row codes alike.
static std::int64_t finduflux = 0;
static std::int64_t tailleduflux = 0;
static std::int64_t rangeesautee = 0;
static std::int64_t longueursautee = 0;
// Made once a run from the plan: the output bytes of each source byte of
// 1, 2 or 4 bits a pixel one depth up, and the colour of each index,
// three bytes an index, the frame's black at index 256. One byte more, so
// that a colour can be copied as four bytes.
static unsigned char conversion[256][4];
static unsigned char couleurs[257 * 3 + 1];
// And for a stream, the first 16 cells of a run of each byte: its index
// at 8 bits, its two pixels in turn at 4.
alignas(16) static std::uint16_t cellules_de_serie[256][16];
#ifdef AVX512
// And whether this processor codes a 4-bit word's runs at once.
static bool motsduncoup = false;
#endif

// A page, and on Linux a huge page of the kind its kernel can back a large
// buffer with, for buffers from `grandfichier` bytes up.
static const std::int64_t page = 4096;
static const std::int64_t grandepage = 2 << 20;
static const std::int64_t grandfichier = 512 << 10;

// The file is read and the result written in pieces of this many bytes.
static const std::size_t morceau = 1 << 20;

// The frame is this many pixels wide and this many rows high on every side.
static const std::int64_t bord = 3;

// The most pixels a run-length picture may have: a stream of a few bytes
// can claim them all. At the cap, a new stream is given room for 4 bytes a
// pixel and 2 a row (`place_du_flux`: 1 GiB and more), of which only what
// it writes is touched; 24-bit rows take 3 bytes a pixel and their padding,
// 805 MB, up to 4 bytes a pixel for a picture one pixel wide (1 GiB); the
// row's cells and marks take 2 bytes and 2 bits a pixel of width, so that a
// single row of 2^28 pixels needs 1.5 GiB beside the source.
static const std::int64_t maxpixels = std::int64_t{1} << 28;

// The bytes that the encoder may write past an element's end: the first 16
// pixels of a literal go out at once, after the two bytes of the run that
// the element may be instead. And past the stream's end: a row's second
// half is written two of those beyond the 4 bytes a pixel that its first
// half may take, so that the last row's, with its own last element's, may
// end 3 * 16 - 2 bytes past the room of 4 bytes a pixel and 2 a row.
static const std::int64_t debordementdelement = 16;
static const std::int64_t debordement = 64;
static_assert(debordement >= 3 * debordementdelement - 2, "the room past the stream");

// The most bytes of black entries that a palette gains: one entry, or one
// depth up behind a header too short for a colours-used count, every entry
// of the new depth that the old one lacks, of 4 bytes at most: 256 - 16
// from 4 bits to 8, more than 16 - 2 from 1 to 4.
static const std::int64_t maxajout = std::int64_t{256 - 16} * 4;
static_assert(maxajout >= std::int64_t{16 - 2} * 4 && maxajout >= 4, "the zeros of the black entries");

// What the 4-bit coder carries from one word of a row's marks to the next
// (see `departs_du_mot`), of the last word's cells: which are like the one
// two further on, which end a stretch that the elements reach, and which
// start one that they reach at its second cell.
struct Retenues {
	std::uint64_t egaux, atteints, decales;
};

// Where the 4-bit coder stands after elements coded one after another (see
// `rattraper`): the next byte, the next cell and the most pixels from it
// that go out as a run, and the word's starts after it.
struct Reprise {
	unsigned char *p;
	std::int64_t x, plafond;
	std::uint64_t departs;
};

static void preparer_console();
static void mettre_donnees_dans_tableau();
static bool lire_debut_du_fichier();
static std::int32_t lire_entete(std::int32_t debut, std::int32_t longueur);
static std::int32_t lire_champ(std::int32_t debut, std::int32_t longueur);
static bool champ_present(std::int32_t debut, std::int32_t longueur);
static std::int64_t fin_des_entetes();
static std::uint32_t lire_nombre(const unsigned char *octets, std::int32_t longueur);
static void charger_fichier();
static bool fichier_ordinaire(std::FILE *fichier);
static std::int64_t taille_du_fichier();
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
static std::int64_t place_du_flux();
static bool allouer_pour_le_plan();
static std::int64_t octets_de_marques();
static void preparer_tables();
static const unsigned char *couleur(unsigned index);
static void couleur_d_entree(unsigned char *entree, std::int64_t index);
static unsigned deux_pixels(unsigned gauche, unsigned droite);
static bool lire_flux();
static std::int64_t series_sures(std::int64_t octets, std::int64_t place);
static void poser_serie_courte(std::uint16_t *cellules, unsigned octet);
static void poser_serie(std::int64_t x, unsigned n, unsigned octet);
static void poser_litteral(std::int64_t x, const unsigned char *octets, unsigned n);
static std::int64_t avancer(std::int64_t x, std::int64_t n);
static bool passer(std::int64_t x, std::int64_t y, std::int64_t x2, std::int64_t y2);
static void sauter_rangees(std::int64_t y, std::int64_t n);
static void copier_rangees(std::int64_t debut, std::int64_t longueur, std::int64_t n);
static bool sauter(std::int64_t y, std::int64_t debut, std::int64_t fin);
static void remplir(std::int64_t debut, std::int64_t fin, std::uint16_t valeur);
static void finir_image(std::int64_t x, std::int64_t y);
static void finir_rangee(std::int64_t y);
static void encadrer_rangee(std::int64_t y);
static bool rangee_du_bord(std::int64_t y);
static void sortir_rangee(std::int64_t y);
static void finir_rangees_noires(std::int64_t y);
static void colorer_rangee(std::int64_t y);
template <typename Index> static void colorer(unsigned char *ligne, const Index *indices);
static void ligne_noire(std::int64_t y);
static void coder_rangee(std::int64_t y);
template <bool huit, bool avecarrets, bool avecfins> static bool relever_marques();
static void arrets_des_fins();
static unsigned char *coder_etendues(unsigned char *p);
static unsigned char *sortir_groupe(unsigned char *p, const std::uint16_t *cellules, std::int64_t debut,
				    std::int64_t fin);
static unsigned char *sortir_etendue(unsigned char *p, unsigned valeur, std::int64_t n, std::int64_t &suite);
static unsigned char *sortir_serie(unsigned char *p, std::int64_t n, unsigned valeur);
EN_LIGNE static unsigned char *sortir_litteral(unsigned char *p, const std::uint16_t *cellules, std::int64_t n, bool huit);
A_PART static unsigned char *coder_alternances(unsigned char *p);
EN_LIGNE static std::int64_t coder_mot(unsigned char *&p, const std::uint16_t *mot, std::int64_t ici,
				   std::uint64_t departs, std::uint64_t litteraux);
EN_LIGNE static std::int64_t coder_dans_le_mot(unsigned char *&p, const std::uint16_t *mot, std::int64_t ici,
					   std::uint64_t departs, std::uint64_t litteraux);
#ifdef AVX512
POUR_AVX512 static std::int64_t coder_mot_d_un_coup(unsigned char *&p, const std::uint16_t *mot,
						    std::int64_t ici, std::uint64_t departs, std::uint64_t litteraux);
POUR_AVX512 EN_LIGNE static unsigned char *series_d_un_coup(unsigned char *p, __m512i longueurs, __m512i octets,
							     unsigned depuis, unsigned jusque);
#endif
static void paires_du_mot(const std::uint16_t *mot, unsigned char *paires);
static Reprise rattraper(unsigned char *p, std::int64_t x, std::int64_t t, std::uint64_t departs,
			 std::int64_t base);
static std::int64_t plafond_de_serie(std::uint64_t egal);
static std::int64_t fin_du_calme(std::int64_t base, std::int64_t limite);
static std::uint64_t departs_du_mot(std::uint64_t egaux, std::uint64_t suivants, Retenues &retenues);
static std::uint64_t egaux_du_mot(std::int64_t base);
static unsigned char *coder_elements(unsigned char *p);
static std::int64_t reprise();
EN_LIGNE static std::int64_t coder_element(unsigned char *&p, const std::uint16_t *cellules,
					   const unsigned char *debuts, const unsigned char *fins, std::int64_t x);
static std::int64_t pixels_sautes(const std::uint16_t *cellules, std::int64_t limite);
static std::int64_t pixels_d_element(std::int64_t x);
static std::int64_t marque_lointaine(std::int64_t x, std::int64_t depuis, std::int64_t serie);
static std::int64_t prochaine_marque(const unsigned char *octets, std::int64_t p, std::int64_t limite);
static std::uint64_t marques_depuis(const unsigned char *octets, std::int64_t p);
static std::uint64_t mot_de_marques(const unsigned char *octets);
template <typename Mot> EN_LIGNE static Mot choisir(Mot masque, Mot si, Mot sinon);
EN_LIGNE static void copier_pixels(unsigned char *p, const std::uint16_t *cellules, std::int64_t n, bool huit);
static unsigned char *sortir_deplacement(unsigned char *p, std::int64_t n);
static unsigned char *sortir_fin_de_ligne(unsigned char *p);
static unsigned char *sortir_fin_d_image(unsigned char *p);
static void monter_profondeur();
static void convertir_ligne(unsigned char *ligne, const unsigned char *source);
static void cadrer_lignes();
static void ligne_complete(std::int64_t debut, std::int64_t n);
static void ligne_vide(std::int64_t debut);
static void noircir(std::int64_t ligne, std::int64_t debut, std::int64_t fin);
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
static void reserver_place();
static bool ecrire_et_fermer();
static bool ecrire(const unsigned char *octets, std::int64_t taille);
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
	std::int64_t taille = fichier_ordinaire(orgBMPfile) ? taille_du_fichier() : -1;
	if (taille < 0) {
		afficher("erreur de lecture");
		return;
	}
	filecontent = allouer_tampon(taille);
	if (filecontent == nullptr) {
		afficher("erreur : m\xE9moire insuffisante");
		return;
	}
	taillechargee = taille;
	if (std::fseek(orgBMPfile, 0, SEEK_SET) != 0 ||
	    !lire_par_morceaux(static_cast<std::size_t>(taille))) {
		liberer_les_tampons();
		afficher("erreur de lecture");
	}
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
static std::int64_t taille_du_fichier()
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
	std::int64_t pas = static_cast<std::int64_t>(alignement(taille));
	return static_cast<std::size_t>((taille + pas - 1) / pas * pas);
}

// Most of the time of a large run goes to faulting in the fresh buffers'
// pages; huge pages cut that by a factor of 512. Advice only: whatever the
// kernel answers, the buffer works the same.
static void conseiller_grandes_pages([[maybe_unused]] unsigned char *tampon, [[maybe_unused]] std::int64_t taille)
{
#ifdef __linux__
	if (alignement(taille) == grandepage)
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

// Every buffer: the loaded bytes, the row's cells and marks, and the new
// pixels, and with them the plan made for them; nothing is left to save.
static void liberer_les_tampons()
{
	rendre_tampon(filecontent, taillechargee);
	filecontent = nullptr;
	taillechargee = 0;
	delete[] rangee;
	delete[] marques;
	rangee = nullptr;
	marques = nullptr;
	garder_tel_quel();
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
	rendre_tampon(nouveaux, taillenouveaux);
	nouveaux = nullptr;
	insertion = ajout = remplacesdebut = remplacesfin = taillenouveaux = 0;
	finduflux = tailleduflux = rangeesautee = longueursautee = 0;
}

static void cadrer()
{
	if (largeur == 0 || hauteur == 0 || filecontent == nullptr)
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
		// A new entry at index `entrees`, which must lie before the pixels.
		std::int64_t fin = fin_des_entetes() + taille_d_entree() * entrees;
		if (entrees == 0 || fin > offset)
			return false;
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
		remplacesfin = en_flux() ? 0 : fin_des_lignes();
		taillenouveaux = en_flux() && nouvelleprofondeur != 24 ? place_du_flux()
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
// depth's, else all the depth has; a header too short for that count ends
// its palette where the pixels start.
static std::int64_t entrees_de_palette()
{
	std::int64_t entrees = std::int64_t{1} << profondeur;
	if (tailleentete < 36) {
		std::int64_t debut = fin_des_entetes();
		std::int64_t place = offset < debut ? 0 : (offset - debut) / taille_d_entree();
		return place < entrees ? place : entrees;
	}
	std::int32_t utilisees = lire_entete(46, 4);
	return utilisees >= 1 && utilisees <= entrees ? utilisees : entrees;
}

// The oldest header's entries have no fourth byte.
static std::int64_t taille_d_entree()
{
	return tailleentete == 12 ? 3 : 4;
}

// The lowest index of a black entry among those the file holds, -1 if none.
static std::int64_t index_du_noir(std::int64_t entrees)
{
	std::int64_t debut = fin_des_entetes(), taille = taille_d_entree();
	for (std::int64_t i = 0; i < entrees && debut + taille * i + 3 <= taillechargee; ++i) {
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

// The most that a new stream can take: a row's runs, literals and moves
// cost at most 4 bytes a pixel (a move over one pixel), and each row ends
// with an end of line or, the last, the end of the picture; and the bytes
// that the encoder may write past its end.
static std::int64_t place_du_flux()
{
	return nombre_de_lignes() * (4 * std::int64_t{largeur} + 2) + debordement;
}

// The row's cells, with their margin, its marks, and the new pixels' room;
// nothing to clear, as each is written before it is read.
static bool allouer_pour_le_plan()
{
	if (en_flux()) {
		std::int64_t cellules = largeur + marge, octets = octets_de_marques();
		rangee = new (std::nothrow) std::uint16_t[static_cast<std::size_t>(cellules)];
		marques = new (std::nothrow) unsigned char[static_cast<std::size_t>(2 * octets)]();
		if (rangee == nullptr || marques == nullptr)
			return false;
		for (std::int64_t i = largeur; i < cellules; ++i)
			rangee[i] = horsrangee;
	}
	if (taillenouveaux == 0)
		return true;
	nouveaux = allouer_tampon(taillenouveaux);
	return nouveaux != nullptr;
}

// The bytes of one kind of marks: for the row and the two cells past its
// end, from which the next mark can be looked for, and 8 more that stay 0,
// so that 64 marks can be read from any of them.
static std::int64_t octets_de_marques()
{
	return (std::int64_t{largeur} + 2 + 7) / 8 + 8;
}

// The tables for the new pixels of this run, from the plan and the palette.
static void preparer_tables()
{
	if (nouvelleprofondeur == profondeur && !en_flux())
		return;
#ifdef AVX512
	motsduncoup = en_flux() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
		      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
		      __builtin_cpu_supports("bmi2");
#endif
	if (en_flux())
		for (unsigned octet = 0; octet < 256; ++octet)
			for (int k = 0; k < 16; ++k)
				cellules_de_serie[octet][k] = static_cast<std::uint16_t>(
					profondeur == 8 ? octet : k % 2 == 0 ? octet >> 4 : octet & 15);
	if (nouvelleprofondeur == 24) {
		for (std::int64_t i = 0; i < 256; ++i)
			couleur_d_entree(couleurs + 3 * i, i);
		std::memset(couleurs + std::ptrdiff_t{3} * 256, 0, 4);
	} else if (!en_flux()) {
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
	}
}

// The colour of an index, as laid out by the tables.
static const unsigned char *couleur(unsigned index)
{
	return &couleurs[3 * std::size_t{index}];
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
// frames and writes each row once it is complete: as a new stream, or as
// rows of 24 bits. False when the stream is malformed, or passes over a
// pixel that the frame does not cover, which 24 bits would have to colour;
// nothing of the result is kept then. Positions only ever move on, so each
// byte of the stream is read once, but for those that a loop reading ahead
// reads again where it stops: four where two short runs are read at once,
// eight where ends of line are.
static bool lire_flux()
{
	const unsigned char *fichier = filecontent;
	std::uint16_t *const cellules = rangee;
	const std::int64_t charges = taillechargee, w = largeur, h = hauteur;
	std::int64_t pos = offset, x = 0, y = 0;
	for (;;) {
		// Most of a stream is short runs: each takes sixteen cells
		// whatever its length. Cells written past a run's end, but never
		// past the row's, are written again by what follows it, as every
		// pixel from x to the row's end is. As many runs at a time as
		// the bytes left and the row surely hold, so that only their
		// lengths are tested.
		for (std::int64_t sures; y < h && (sures = series_sures(charges - pos, w - x)) >= 2;) {
			// Two at a time, read before the cells are written, which
			// the compiler would take to overwrite them.
			std::int64_t k = 0;
			for (; k + 2 <= sures; k += 2, pos += 4) {
				unsigned n1 = fichier[pos], v1 = fichier[pos + 1], n2 = fichier[pos + 2], v2 = fichier[pos + 3];
				if (((n1 - 1) | (n2 - 1)) >= 16)
					break;
				poser_serie_courte(cellules + x, v1);
				poser_serie_courte(cellules + x + n1, v2);
				x += n1 + n2;
			}
			if (k + 2 <= sures)
				break;
		}
		if (charges - pos < 2)
			return false;
		unsigned n = fichier[pos], v = fichier[pos + 1];
		pos += 2;
		if (n > 0) {
			// Pixels past the row's end are dropped.
			if (y < h && x < w)
				poser_serie(x, n, v);
			x = avancer(x, n);
		} else if (v == 0) {
			// Ends of line that follow one from a row's start pass over
			// whole rows, all of them at once.
			std::int64_t rangees = 1;
			if (x == 0) {
				// Four at a time while eight bytes are zeros.
				for (std::uint64_t huitoctets = 1; charges - pos >= 8; pos += 8, rangees += 4) {
					std::memcpy(&huitoctets, fichier + pos, 8);
					if (huitoctets != 0)
						break;
				}
				for (; charges - pos >= 2 && fichier[pos] == 0 && fichier[pos + 1] == 0; pos += 2)
					++rangees;
			}
			if (!passer(x, y, 0, y + rangees))
				return false;
			x = 0;
			y += rangees;
		} else if (v == 1) {
			finduflux = pos;
			finir_image(x, y);
			return true;
		} else if (v == 2) {
			if (charges - pos < 2)
				return false;
			std::int64_t x2 = avancer(x, fichier[pos]), y2 = y + fichier[pos + 1];
			pos += 2;
			if (!passer(x, y, x2, y2))
				return false;
			x = x2;
			y = y2;
		} else {
			std::int64_t octets = profondeur == 8 ? v : (v + 1) / 2;
			octets += octets % 2;
			if (x + v > w || charges - pos < octets)
				return false;
			if (y < h)
				poser_litteral(x, fichier + pos, v);
			x += v;
			pos += octets;
		}
	}
}

// How many runs of 16 pixels at most can be read from `octets` bytes of
// the stream and drawn from a pixel `place` cells before the row's end,
// sixteen cells each.
static std::int64_t series_sures(std::int64_t octets, std::int64_t place)
{
	return octets / 2 < place / 16 ? octets / 2 : place / 16;
}

// Sixteen cells of a run of the byte `octet`, from its table.
static void poser_serie_courte(std::uint16_t *cellules, unsigned octet)
{
	std::memcpy(cellules, cellules_de_serie[octet], sizeof cellules_de_serie[octet]);
}

// A run of n pixels from x, as far as the row goes.
static void poser_serie(std::int64_t x, unsigned n, unsigned octet)
{
	std::int64_t longueur = (x + n < largeur ? x + n : largeur) - x, k = 0;
	std::uint16_t *cellules = rangee + x;
	// Sixteen cells at a time past the run's end too, as the reading of
	// short runs writes them, while the row has room; then one at a time
	// at its end.
	for (; k < longueur && x + k + 16 <= largeur; k += 16)
		poser_serie_courte(cellules + k, octet);
	for (; k < longueur; ++k)
		cellules[k] = cellules_de_serie[octet][k % 2];
}

// A literal of n pixels from x, which the stream has checked fit the row.
static void poser_litteral(std::int64_t x, const unsigned char *octets, unsigned n)
{
	std::uint16_t *cellules = rangee + x;
	if (profondeur == 8) {
		for (unsigned k = 0; k < n; ++k)
			cellules[k] = octets[k];
		return;
	}
	for (unsigned k = 0; k < n; ++k)
		cellules[k] = static_cast<std::uint16_t>(k % 2 == 0 ? octets[k / 2] >> 4 : octets[k / 2] & 15);
}

// Past the row's end every position is alike: x stops just beyond it.
static std::int64_t avancer(std::int64_t x, std::int64_t n)
{
	return x + n > largeur ? largeur + 1 : x + n;
}

// The pixels from x in row y up to x2 in row y2 are passed over and stay
// skipped; each row left behind is complete. Rows above the top are not
// kept. The rows between the frame's that are passed over from end to end
// go out together, in a new stream.
static bool passer(std::int64_t x, std::int64_t y, std::int64_t x2, std::int64_t y2)
{
	for (; y < y2 && y < hauteur; ++y, x = 0) {
		if (x == 0 && nouvelleprofondeur != 24 && !rangee_du_bord(y)) {
			std::int64_t fin = y2 < hauteur - bord ? y2 : hauteur - bord;
			sauter_rangees(y, fin - y);
			y = fin - 1;
			continue;
		}
		if (!sauter(y, x, largeur))
			return false;
		finir_rangee(y);
	}
	return y2 >= hauteur || sauter(y2, x, x2);
}

// Rows y to y + n - 1, between the frame's, all skipped: each codes as the
// first such row of the picture did, which is coded once and copied, so
// that a stream crossing millions of rows with a few bytes costs what
// writing their bytes costs.
static void sauter_rangees(std::int64_t y, std::int64_t n)
{
	if (longueursautee == 0) {
		sauter(y, 0, largeur);
		rangeesautee = tailleduflux;
		finir_rangee(y);
		longueursautee = tailleduflux - rangeesautee;
		--n;
	}
	copier_rangees(rangeesautee, longueursautee, n);
}

// n copies of the new stream's bytes from `debut`, `longueur` of them, at its
// end: the first copied, then what is copied so far, doubling.
static void copier_rangees(std::int64_t debut, std::int64_t longueur, std::int64_t n)
{
	if (n <= 0)
		return;
	unsigned char *p = nouveaux + tailleduflux;
	const std::int64_t total = longueur * n;
	std::memcpy(p, nouveaux + debut, static_cast<std::size_t>(longueur));
	for (std::int64_t fait = longueur, encore; fait < total; fait += encore) {
		encore = fait < total - fait ? fait : total - fait;
		std::memcpy(p + fait, p, static_cast<std::size_t>(encore));
	}
	tailleduflux += total;
}

// Pixels debut to fin - 1 of row y are skipped: a new stream moves across
// them, but rows of 24 bits have no pixel to skip, and only those that the
// frame covers may be.
static bool sauter(std::int64_t y, std::int64_t debut, std::int64_t fin)
{
	if (fin > largeur)
		fin = largeur;
	if (nouvelleprofondeur == 24 && !rangee_du_bord(y)) {
		std::int64_t gauche = debut > bord ? debut : bord;
		std::int64_t droite = fin < largeur - bord ? fin : largeur - bord;
		if (gauche < droite)
			return false;
	}
	remplir(debut, fin, saute);
	return true;
}

static void remplir(std::int64_t debut, std::int64_t fin, std::uint16_t valeur)
{
	for (std::int64_t i = debut; i < fin && i < largeur; ++i)
		rangee[i] = valeur;
}

// Where the picture ends, the rest of row y and every row above it are left
// unreached: readers show them black, so they take the frame's index, and
// the frame's pixels after them are drawn.
static void finir_image(std::int64_t x, std::int64_t y)
{
	if (y >= hauteur)
		return;
	remplir(x, largeur, static_cast<std::uint16_t>(indexnoir));
	finir_rangee(y);
	if (y + 1 < hauteur)
		finir_rangees_noires(y + 1);
}

// Row y is complete: framed, then written.
static void finir_rangee(std::int64_t y)
{
	encadrer_rangee(y);
	sortir_rangee(y);
}

static void encadrer_rangee(std::int64_t y)
{
	std::int64_t bout = largeur < bord ? largeur : bord;
	std::uint16_t index = static_cast<std::uint16_t>(indexnoir);
	if (rangee_du_bord(y)) {
		remplir(0, largeur, index);
		return;
	}
	remplir(0, bout, index);
	remplir(largeur - bout, largeur, index);
}

// Whether row y lies in the frame's rows at the bottom or the top.
static bool rangee_du_bord(std::int64_t y)
{
	return y < bord || y >= std::int64_t{hauteur} - bord;
}

static void sortir_rangee(std::int64_t y)
{
	if (nouvelleprofondeur == 24)
		colorer_rangee(y);
	else
		coder_rangee(y);
}

// Rows y to the top, all of the frame's index from end to end. A stream
// codes them all alike but for the last one's end of the picture: the first
// is coded, and its bytes copied for the others, so that a picture of
// millions of empty rows costs what writing their bytes costs.
static void finir_rangees_noires(std::int64_t y)
{
	if (nouvelleprofondeur == 24) {
		for (; y < hauteur; ++y)
			ligne_noire(y);
		return;
	}
	remplir(0, largeur, static_cast<std::uint16_t>(indexnoir));
	std::int64_t debut = tailleduflux;
	coder_rangee(y);
	if (y + 1 < hauteur) {
		copier_rangees(debut, tailleduflux - debut, hauteur - 1 - y);
		// The last row's end of line becomes the end of the picture.
		nouveaux[tailleduflux - 1] = 1;
	}
}

// Each pixel its palette colour, blue, green and red, the frame's index
// black, and the padding cleared.
static void colorer_rangee(std::int64_t y)
{
	if (rangee_du_bord(y)) {
		ligne_noire(y);
		return;
	}
	std::int64_t pas = pas_pour(24), fin = 3 * std::int64_t{largeur};
	unsigned char *ligne = nouveaux + y * pas;
	colorer(ligne, rangee);
	std::memset(ligne + fin, 0, static_cast<std::size_t>(pas - fin));
}

// A row of 24 bits from its indices, cells or bytes: four bytes a pixel
// from the colour table, of which the next pixel's overwrites the fourth.
template <typename Index> static void colorer(unsigned char *ligne, const Index *indices)
{
	for (std::int64_t x = 0; x + 1 < largeur; ++x)
		std::memcpy(ligne + 3 * x, couleur(indices[x]), 4);
	std::memcpy(ligne + 3 * (std::int64_t{largeur} - 1), couleur(indices[largeur - 1]), 3);
}

// Row y of 24 bits, black, its padding too.
static void ligne_noire(std::int64_t y)
{
	std::memset(nouveaux + y * pas_pour(24), 0, static_cast<std::size_t>(pas_pour(24)));
}

// Row y as runs where pixels repeat (at 4 bits, two that alternate), moves
// across skipped pixels and literals elsewhere; a run of 1 or 2 pixels where
// a literal would be shorter than 3, whose counts are escapes. An end of
// line after every row but the last, which the end of the picture follows.
// The row is marked first, all at once, with where literals must stop and
// where runs end, so that each run and each literal is found from the
// marks, without a look at the cells between.
static void coder_rangee(std::int64_t y)
{
	unsigned char *p = nouveaux + tailleduflux;
	if (nouvelleprofondeur == 8) {
		relever_marques<true, true, true>();
		p = coder_etendues(p);
	} else if (relever_marques<false, false, true>()) {
		relever_marques<false, true, false>();
		p = coder_elements(p);
	} else {
		arrets_des_fins();
		p = coder_alternances(p);
	}
	p = y < std::int64_t{hauteur} - 1 ? sortir_fin_de_ligne(p) : sortir_fin_d_image(p);
	tailleduflux = p - nouveaux;
}

// The row's marks, a bit a cell, 8 cells a byte, cell k of a byte in its bit
// k, as far as the two cells past its end and a little beyond, in the row's
// margin: where a literal must stop, at a skipped pixel or one that starts a
// run of at least three (three alike at 8 bits; at 4, the third like the
// first, the second no skipped one); and where a run ends, where the next
// pixel differs (at 4 bits, the one after it). The cells past the row's end
// match no pixel: a run ends before them, and a literal stops at them. On
// x86-64 sixteen cells at a time by the processor's vector instructions;
// elsewhere by a plain loop, which the compiler is left to vectorize.
// Whether the row has a skipped cell. Where literals stop is marked only
// where `avecarrets` asks, and where runs end where `avecfins` does: a 4-bit
// row is marked where runs end first, and where literals stop after it
// only where it has a skipped cell, else from where runs end
// (`arrets_des_fins`).
template <bool huit, bool avecarrets, bool avecfins> static bool relever_marques()
{
	const std::uint16_t *c = rangee;
	unsigned char *debuts = marques, *fins = marques + octets_de_marques();
	// The 8 bytes past those stay 0.
	const std::int64_t octets = octets_de_marques() - 8;
#ifdef __SSE2__
	const __m128i sautes = _mm_set1_epi16(static_cast<short>(saute)), zero = _mm_setzero_si128();
	__m128i sautees = zero;
	// The eight cells from 8 j: which stop a literal, and which are like
	// the next (at 4 bits, the one after it).
	auto huit_cellules = [&](std::int64_t j, __m128i &debut, __m128i &egal) {
		const std::uint16_t *huitcellules = c + 8 * j;
		__m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(huitcellules));
		__m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(huitcellules + 1));
		__m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(huitcellules + 2));
		if constexpr (huit) {
			egal = _mm_cmpeq_epi16(a, b);
			debut = _mm_and_si128(egal, _mm_cmpeq_epi16(b, d));
		} else {
			egal = _mm_cmpeq_epi16(a, d);
			debut = _mm_andnot_si128(_mm_cmpeq_epi16(b, sautes), egal);
		}
		__m128i sautee = _mm_cmpeq_epi16(a, sautes);
		sautees = _mm_or_si128(sautees, sautee);
		if constexpr (avecarrets)
			debut = _mm_or_si128(debut, sautee);
	};
	// Sixteen cells at a time, whose marks are packed and gathered at
	// once, and the last eight alone.
	std::int64_t j = 0;
	for (; j + 1 < octets; j += 2) {
		__m128i debut, egal, debut2, egal2;
		huit_cellules(j, debut, egal);
		huit_cellules(j + 1, debut2, egal2);
		if constexpr (avecarrets) {
			unsigned lesdebuts = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(debut, debut2)));
			debuts[j] = static_cast<unsigned char>(lesdebuts);
			debuts[j + 1] = static_cast<unsigned char>(lesdebuts >> 8);
		}
		if constexpr (avecfins) {
			unsigned lesfins = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(egal, egal2)));
			fins[j] = static_cast<unsigned char>(lesfins);
			fins[j + 1] = static_cast<unsigned char>(lesfins >> 8);
		}
	}
	if (j < octets) {
		__m128i debut, egal;
		huit_cellules(j, debut, egal);
		if constexpr (avecarrets)
			debuts[j] = static_cast<unsigned char>(_mm_movemask_epi8(_mm_packs_epi16(debut, zero)));
		if constexpr (avecfins)
			fins[j] = static_cast<unsigned char>(~_mm_movemask_epi8(_mm_packs_epi16(egal, zero)));
	}
	return _mm_movemask_epi8(sautees) != 0;
#else
	bool sautees = false;
	for (std::int64_t j = 0; j < octets; ++j) {
		unsigned debut = 0, fin = 0;
		for (int k = 0; k < 8; ++k) {
			std::uint16_t a = c[8 * j + k], b = c[8 * j + k + 1], d = c[8 * j + k + 2];
			bool egal = huit ? a == b : a == d;
			bool arret = (a == saute) || (huit ? egal && b == d : egal && b != saute);
			sautees = sautees || a == saute;
			debut |= unsigned{arret} << k;
			fin |= unsigned{!egal} << k;
		}
		if constexpr (avecarrets)
			debuts[j] = static_cast<unsigned char>(debut);
		if constexpr (avecfins)
			fins[j] = static_cast<unsigned char>(fin);
	}
	return sautees;
#endif
}

// In a 4-bit row with no skipped cell, a literal stops where a run starts,
// at each cell like the one two further on: where no run ends.
static void arrets_des_fins()
{
	unsigned char *debuts = marques, *fins = marques + octets_de_marques();
	const std::int64_t octets = octets_de_marques() - 8;
	for (std::int64_t j = 0; j < octets; ++j)
		debuts[j] = static_cast<unsigned char>(~fins[j]);
}

// The row in pixels of 8 bits, from one stop of literals to the next: a
// stretch of three like pixels or more, or of skipped ones, goes out as runs
// or moves of 255 at most; the pixels before it, stretches of one or two, as
// literals where they are three or more, else as runs of one or two. What a
// stretch leaves past its runs of 255, one or two pixels, goes with the
// pixels after it. The stops are the marked cells that start a stretch, and
// the cells past the row's end; so a row costs its stretches of three or
// more, found from the marks alone, and the bytes of its literals.
static unsigned char *coder_etendues(unsigned char *p)
{
	const std::uint16_t *cellules = rangee;
	const unsigned char *debuts = marques, *fins = marques + octets_de_marques();
	const std::int64_t w = largeur;
	// Where the pixels not yet coded start, and whether the cell before the
	// word's first ends a stretch.
	std::int64_t suite = 0;
	std::uint64_t retenue = 1;
	for (std::int64_t base = 0;; base += 64) {
		std::uint64_t lesfins = mot_de_marques(fins + base / 8);
		std::uint64_t arrets = mot_de_marques(debuts + base / 8) & (lesfins << 1 | retenue);
		retenue = lesfins >> 63;
		for (; arrets != 0; arrets &= arrets - 1) {
			std::int64_t debut = base + std::countr_zero(arrets);
			p = sortir_groupe(p, cellules, suite, debut);
			if (debut >= w)
				return p;
			// The stretch's end is most often in the word at hand.
			std::uint64_t plusloin = lesfins >> (debut - base);
			suite = debut + 1 +
				(plusloin != 0 ? std::countr_zero(plusloin) : prochaine_marque(fins, debut, w - debut));
			unsigned valeur = cellules[debut];
			if (valeur != saute && suite - debut <= 255)
				p = sortir_serie(p, suite - debut, valeur);
			else
				p = sortir_etendue(p, valeur, suite - debut, suite);
		}
	}
}

// The pixels from debut to fin, stretches of one or two: literals of 255 at
// most while three pixels or more are left, then runs.
static unsigned char *sortir_groupe(unsigned char *p, const std::uint16_t *cellules, std::int64_t debut,
				    std::int64_t fin)
{
	for (std::int64_t x = debut, n; x < fin; x += n) {
		std::int64_t reste = fin - x;
		if (reste >= 3) {
			n = reste < 255 ? reste : 255;
			p = sortir_litteral(p, cellules + x, n, true);
		} else {
			n = reste == 2 && cellules[x] == cellules[x + 1] ? 2 : 1;
			p = sortir_serie(p, n, cellules[x]);
		}
	}
	return p;
}

// A stretch of n cells of one value, at least three, or skipped, that ends
// at `suite`: runs or moves of 255 at most; where fewer than three pixels
// are left of it, `suite` steps back to them, which go with the next ones.
static unsigned char *sortir_etendue(unsigned char *p, unsigned valeur, std::int64_t n, std::int64_t &suite)
{
	// Skipped pixels are all moved across; of one or two pixels, no run.
	const std::int64_t laisses = valeur == saute ? 0 : 2;
	for (std::int64_t k; n > laisses; n -= k) {
		k = n < 255 ? n : 255;
		p = valeur == saute ? sortir_deplacement(p, k) : sortir_serie(p, k, valeur);
	}
	suite -= n;
	return p;
}

static unsigned char *sortir_serie(unsigned char *p, std::int64_t n, unsigned valeur)
{
	p[0] = static_cast<unsigned char>(n);
	p[1] = static_cast<unsigned char>(valeur);
	return p + 2;
}

// A literal of n pixels, 3 to 255, of 8 bits or of 4, padded to an even
// number of bytes; at 4 bits, an odd number of pixels ends with half a
// byte.
EN_LIGNE static unsigned char *sortir_litteral(unsigned char *p, const std::uint16_t *cellules, std::int64_t n, bool huit)
{
	std::int64_t octets = huit ? n : (n + 1) / 2;
	p[0] = 0;
	p[1] = static_cast<unsigned char>(n);
	copier_pixels(p + 2, cellules, n, huit);
	p[2 + octets] = 0;
	return p + 2 + octets + (octets & 1);
}

// A 4-bit row with no skipped cell, from the starts of its elements, found
// from the marks alone (`departs_du_mot`), so that no element waits on the
// length of the one before it. An element starts at a cell like the one
// two further on: a run, as far as the next start; else one or two pixels
// as a run, or three or more as a literal. An element of more than 255
// pixels is cut at 255, and the elements then follow from where it
// stopped, one after another, until one starts at a start again
// (`rattraper`). The row's last element is coded apart, the only one that
// can be a run of one pixel.
A_PART static unsigned char *coder_alternances(unsigned char *p)
{
	// Kept apart from the globals, which each byte written could alias.
	const std::uint16_t *cellules = rangee;
	const std::int64_t w = largeur;
	// Where the next element starts, and the most pixels from there that
	// go out as a run.
	std::int64_t x = 0, plafond = 2;
	std::uint64_t egaux = egaux_du_mot(0);
	// The row's start is as if a stretch ended three cells before it.
	Retenues retenues{0, std::uint64_t{1} << 61, 0};
	for (std::int64_t base = 0; base < w; base += 64) {
		const std::uint64_t suivants = egaux_du_mot(base + 64);
		std::uint64_t departs = departs_du_mot(egaux, suivants, retenues);
		if (w - base < 64)
			departs &= (std::uint64_t{1} << (w - base)) - 1;
		// The starts whose elements, within the word, are literals: a cell
		// unlike the one two further on, with no start one or two cells
		// after it. The word's last start may be among them wrongly, but
		// its element ends in a later word.
		const std::uint64_t litteraux = departs & ~egaux & ~(departs >> 1 | departs >> 2);
		if (x >= base) {
			const Reprise r = rattraper(p, x, x, departs, base);
			p = r.p, x = r.x, plafond = r.plafond, departs = r.departs;
		} else if (departs != 0) {
			// The element from a word before.
			const std::int64_t t = base + std::countr_zero(departs), n = t - x;
			if (n > 255) {
				const Reprise r = rattraper(p, x, t, departs, base);
				p = r.p, x = r.x, plafond = r.plafond, departs = r.departs;
			} else {
				p = n > plafond ? sortir_litteral(p, cellules + x, n, false)
						: sortir_serie(p, n, deux_pixels(cellules[x], cellules[x + 1]));
				departs &= departs - 1;
				x = t;
			}
		}
		if (departs != 0)
			x = base + coder_mot(p, cellules + base, x - base, departs, litteraux);
		if (x >= base && x - base < 64)
			plafond = plafond_de_serie(egaux >> (x - base) & 1);
		egaux = suivants;
		// Inside a long stretch, past words of one stretch all through,
		// which start nothing and change nothing carried; but not past the
		// word where elements that followed one another stopped, where
		// they go on to a start, nor looked for further, so that a long
		// stretch is looked through once however often they stop in it.
		if (retenues.egaux == ~std::uint64_t{0} && (retenues.atteints | retenues.decales) == 0) {
			const std::int64_t suite = fin_du_calme(base + 64, x >= base + 64 ? x & ~std::int64_t{63} : w);
			if (suite != base + 64) {
				base = suite - 64;
				egaux = egaux_du_mot(suite);
			}
		}
	}
	if (w - x > 255)
		return rattraper(p, x, w, 0, x).p;
	if (x == w)
		return p;
	const std::int64_t n = w - x;
	if (n > plafond)
		return sortir_litteral(p, cellules + x, n, false);
	return sortir_serie(p, n, deux_pixels(cellules[x], n >= 2 ? cellules[x + 1] : 0));
}

// The elements from the word's cell `ici` to each of its starts in turn, all
// at once where the processor can.
EN_LIGNE static std::int64_t coder_mot(unsigned char *&p, const std::uint16_t *mot, std::int64_t ici,
				   std::uint64_t departs, std::uint64_t litteraux)
{
#ifdef AVX512
	if (motsduncoup)
		return coder_mot_d_un_coup(p, mot, ici, departs, litteraux);
#endif
	return coder_dans_le_mot(p, mot, ici, departs, litteraux);
}

// The elements from the word's cell `ici`, a start, to each of its starts in
// turn, the word's cells from `mot`, written from p; each a run, or where
// `litteraux` says a literal: a branch, which the processor guesses right
// but at literals. The cell of the last start.
EN_LIGNE static std::int64_t coder_dans_le_mot(unsigned char *&p, const std::uint16_t *mot, std::int64_t ici,
					   std::uint64_t departs, std::uint64_t litteraux)
{
	alignas(16) unsigned char paires[64];
	paires_du_mot(mot, paires);
	for (; departs != 0; departs &= departs - 1) {
		const std::int64_t suivant = std::countr_zero(departs), n = suivant - ici;
		if (litteraux >> ici & 1)
			p = sortir_litteral(p, mot + ici, n, false);
		else
			p = sortir_serie(p, n, paires[ici]);
		ici = suivant;
	}
	return ici;
}

#ifdef AVX512
// The elements of `coder_dans_le_mot`, byte for byte, with no branch at each
// run: the cells of the word's starts (and `ici`) packed to the front of
// one vector, the pairs at them to the front of another, so that each run's
// length is the next start's cell less its own. Lengths and pairs side by
// side are the runs as they go out: those between two literals go out in
// one store, and the literals as before.
POUR_AVX512 static std::int64_t coder_mot_d_un_coup(unsigned char *&p, const std::uint16_t *mot,
						    std::int64_t ici, std::uint64_t departs, std::uint64_t litteraux)
{
	// Each cell's number, the number of the next, and the low bytes of
	// 64 cells in two vectors.
	struct Tables {
		unsigned char cellules[64], suivantes[64], basses[64];
	};
	alignas(64) static constexpr Tables tables = [] {
		Tables t{};
		for (int k = 0; k < 64; ++k) {
			t.cellules[k] = static_cast<unsigned char>(k);
			t.suivantes[k] = static_cast<unsigned char>(k + 1);
			t.basses[k] = static_cast<unsigned char>(2 * k);
		}
		return t;
	}();
	const std::uint64_t debuts = departs | std::uint64_t{1} << ici;
	// Each cell with the next, as in `paires_du_mot`, 32 a vector; then
	// the low byte of each.
	const __m512i paires1 =
		_mm512_or_si512(_mm512_slli_epi16(_mm512_loadu_si512(mot), 4), _mm512_loadu_si512(mot + 1));
	const __m512i paires2 =
		_mm512_or_si512(_mm512_slli_epi16(_mm512_loadu_si512(mot + 32), 4), _mm512_loadu_si512(mot + 33));
	const __m512i paires = _mm512_permutex2var_epi8(paires1, _mm512_load_si512(tables.basses), paires2);
	const __m512i positions = _mm512_maskz_compress_epi8(debuts, _mm512_load_si512(tables.cellules));
	const __m512i suivantes =
		_mm512_permutex2var_epi8(positions, _mm512_load_si512(tables.suivantes), _mm512_setzero_si512());
	const __m512i longueurs = _mm512_sub_epi8(suivantes, positions);
	const __m512i octets = _mm512_maskz_compress_epi8(debuts, paires);
	// Kept apart from p, which each byte written could alias.
	unsigned char *q = p;
	unsigned faits = 0;
	// The word's last start begins an element that ends in a later word.
	for (std::uint64_t litteral = litteraux & (debuts ^ std::bit_floor(departs)); litteral != 0;
	     litteral &= litteral - 1) {
		const unsigned debut = static_cast<unsigned>(std::countr_zero(litteral));
		const unsigned fin = static_cast<unsigned>(std::countr_zero(debuts & ~std::uint64_t{0} << (debut + 1)));
		const unsigned element = static_cast<unsigned>(std::popcount(debuts & ((std::uint64_t{1} << debut) - 1)));
		q = series_d_un_coup(q, longueurs, octets, faits, element);
		q = sortir_litteral(q, mot + debut, fin - debut, false);
		faits = element + 1;
	}
	p = series_d_un_coup(q, longueurs, octets, faits, static_cast<unsigned>(std::popcount(departs)));
	return 63 - std::countl_zero(departs);
}

// The runs of elements `depuis` to `jusque` (not included), their lengths
// and bytes in turn, written from p, and not a byte more. An element within
// a word is two pixels at least, so that a word holds 31 at most: one
// store of 62 bytes at most.
POUR_AVX512 EN_LIGNE static unsigned char *series_d_un_coup(unsigned char *p, __m512i longueurs, __m512i octets,
							     unsigned depuis, unsigned jusque)
{
	// Where each byte that goes out comes from, from element 0 on: its
	// length, then its byte (from 64 on).
	struct Entrelacees {
		unsigned char octets[64];
	};
	alignas(64) static constexpr Entrelacees entrelacees = [] {
		Entrelacees t{};
		for (int k = 0; k < 64; ++k)
			t.octets[k] = static_cast<unsigned char>(k % 2 * 64 + k / 2);
		return t;
	}();
	const __m512i sources =
		_mm512_add_epi8(_mm512_load_si512(entrelacees.octets), _mm512_set1_epi8(static_cast<char>(depuis)));
	const unsigned n = 2 * (jusque - depuis);
	_mm512_mask_storeu_epi8(p, _bzhi_u64(~std::uint64_t{0}, n), _mm512_permutex2var_epi8(longueurs, sources, octets));
	return p + n;
}
#endif

// Each of the word's 64 cells with the next, as the byte of a run of the
// two, at once rather than at each run. Past the row's end, in its margin,
// they are never used.
static void paires_du_mot(const std::uint16_t *mot, unsigned char *paires)
{
#ifdef __SSE2__
	auto huit_paires = [mot](int k) {
		__m128i gauche = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mot + k));
		__m128i droite = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mot + k + 1));
		return _mm_or_si128(_mm_slli_epi16(gauche, 4), droite);
	};
	for (int k = 0; k < 64; k += 16) {
		__m128i seize = _mm_packus_epi16(huit_paires(k), huit_paires(k + 8));
		_mm_storeu_si128(reinterpret_cast<__m128i *>(paires + k), seize);
	}
#else
	for (int k = 0; k < 64; ++k)
		paires[k] = static_cast<unsigned char>(deux_pixels(mot[k], mot[k + 1]));
#endif
}

// The most pixels from a cell that go out as a run: 255 where the cell is
// like the one two further on (`egal`, 0 or 1), else 2.
static std::int64_t plafond_de_serie(std::uint64_t egal)
{
	static const std::int64_t plafonds[2] = {2, 255};
	return plafonds[egal];
}

// The elements one after another from x, written from p, as far as t at
// least, and on to one that starts at a start of the word's from `base`,
// or past the word, or at the row's end; where they stopped, and the starts
// after it. A cell that no run ends at is like the one two further on.
static Reprise rattraper(unsigned char *p, std::int64_t x, std::int64_t t, std::uint64_t departs,
			 std::int64_t base)
{
	const unsigned char *debuts = marques, *fins = marques + octets_de_marques();
	while (x < t || (x < largeur && x - base < 64 && (departs >> (x - base) & 1) == 0))
		x += coder_element(p, rangee, debuts, fins, x);
	return Reprise{p, x, plafond_de_serie(~marques_depuis(fins, x) & 1),
		       x - base < 63 ? departs & ~std::uint64_t{0} << (x - base + 1) : 0};
}

// The first word from `base` on, `limite` at most, that does not lie, with
// the first cell of the next, within one stretch: every cell like the one
// two further on.
static std::int64_t fin_du_calme(std::int64_t base, std::int64_t limite)
{
	const unsigned char *fins = marques + octets_de_marques();
	// The row's last two cells are unlike the cells past its end, which
	// ends this before the row does.
	while (base < limite && mot_de_marques(fins + base / 8) == 0 && (marques_depuis(fins, base + 64) & 1) == 0)
		base += 64;
	return base;
}

// The starts of the elements among the 64 cells of a word, given which are
// like the one two further on (`egaux`, and the next word's first in
// `suivants`); `retenues` brings what the words before decided, and takes
// on what this one decides. Such cells lie in stretches. A run that reaches
// a stretch, at any of its cells, draws the two cells past its end too, and
// the next element starts at the third. From a cell unlike the one two
// further on, an element goes as far as the first stretch from two cells
// on. So every stretch of two cells or more is reached, whatever came
// before it; a stretch of one cell is passed over exactly where the last
// stretch reached ends two or four cells before it, which a stretch of one
// there decides in turn (rarely more than once). A stretch is reached at
// its first cell, or at its second where the last one reached ends two or
// four cells before its first.
static std::uint64_t departs_du_mot(std::uint64_t egaux, std::uint64_t suivants, Retenues &retenues)
{
	const std::uint64_t avant = retenues.atteints;
	const std::uint64_t premiers = egaux & ~(egaux << 1 | retenues.egaux >> 63);
	const std::uint64_t derniers = egaux & ~(egaux >> 1 | suivants << 63);
	// Within a stretch, or between two, only what the last word carries.
	if ((premiers | derniers) == 0) {
		const std::uint64_t departs = retenues.decales >> 63 | avant >> 61;
		retenues = Retenues{egaux, 0, 0};
		return departs;
	}
	const std::uint64_t seuls = premiers & derniers, longs = derniers & ~seuls;
	// The cells two and four cells past each of `fins`, the last word's
	// reached ends among them.
	auto deux_ou_quatre_apres = [avant](std::uint64_t fins) {
		return fins << 2 | fins << 4 | avant >> 62 | avant >> 60;
	};
	std::uint64_t atteints = longs | (seuls & ~deux_ou_quatre_apres(longs | seuls));
	for (std::uint64_t doutes = seuls & ~deux_ou_quatre_apres(longs) & ~atteints; doutes != 0;
	     doutes &= doutes - 1) {
		std::uint64_t seul = doutes & (0 - doutes);
		if ((deux_ou_quatre_apres(atteints) & seul) == 0)
			atteints |= seul;
	}
	const std::uint64_t debutslongs = premiers & ~seuls, apres = deux_ou_quatre_apres(atteints);
	const std::uint64_t decales = debutslongs & apres;
	const std::uint64_t departs = (debutslongs & ~apres) | decales << 1 | retenues.decales >> 63 |
				      (atteints & seuls) | atteints << 3 | avant >> 61;
	retenues = Retenues{egaux, atteints, decales};
	return departs;
}

// The cells of the row's word from `base` that are alike two further on,
// none from two before the row's end on: those that no run ends at, in a
// row with no skipped cell.
static std::uint64_t egaux_du_mot(std::int64_t base)
{
	const std::int64_t w = largeur;
	if (base >= w)
		return 0;
	std::uint64_t egaux = ~mot_de_marques(marques + octets_de_marques() + base / 8);
	return w - base < 64 ? egaux & ((std::uint64_t{1} << (w - base)) - 1) : egaux;
}

// The row's runs, literals and moves from p, in pixels of 4 bits. Each
// element waits on the one before it, so a row is coded as two halves at
// once, each its own chain: from the row's start, and from the second
// half's, where the coding from the start stops too (see `reprise`). The
// second half goes out past the most that the first can take, then joins
// it; where the first half ran past that point instead, the rest of the row
// is coded from where it stopped.
static unsigned char *coder_elements(unsigned char *p)
{
	// Kept apart from the globals, which each byte written could alias.
	const std::uint16_t *cellules = rangee;
	const unsigned char *debuts = marques, *fins = marques + octets_de_marques();
	const std::int64_t w = largeur;
	std::int64_t x = 0, milieu = reprise();
	if (milieu > 0) {
		unsigned char *debutdelasuite = p + 4 * milieu + 2 * debordementdelement, *q = debutdelasuite;
		std::int64_t x2 = milieu;
		while (x < milieu && x2 < w) {
			x += coder_element(p, cellules, debuts, fins, x);
			x2 += coder_element(q, cellules, debuts, fins, x2);
		}
		while (x < milieu)
			x += coder_element(p, cellules, debuts, fins, x);
		if (x == milieu) {
			while (x2 < w)
				x2 += coder_element(q, cellules, debuts, fins, x2);
			std::memmove(p, debutdelasuite, static_cast<std::size_t>(q - debutdelasuite));
			return p + (q - debutdelasuite);
		}
	}
	while (x < w)
		x += coder_element(p, cellules, debuts, fins, x);
	return p;
}

// Where a row's second half starts: the first cell from its middle on
// before which an element ends, whatever came first: the start of a run
// after two pixels that start none, each unlike the pixel two further on,
// the second like the one two before it. No element can then end two cells
// before, and so one ends just before, unless an element was cut at 255
// pixels (the argument stands beside the tests' rows `halves4` and
// `halfStartPassedAt4`). 0 where there is none, or the row is too short to
// gain.
static std::int64_t reprise()
{
	std::int64_t w = largeur;
	if (w < 256)
		return 0;
	const unsigned char *debuts = marques, *fins = marques + octets_de_marques();
	// Each word holds 57 marks at least from where it is read, and the bits
	// above them are 0, or 1 in a word turned over: only those 57 count.
	const std::uint64_t lues = (std::uint64_t{1} << 57) - 1;
	for (std::int64_t x = w / 2; x < w - 64; x += 48) {
		std::uint64_t mot = marques_depuis(debuts, x) & marques_depuis(fins, x - 1) & marques_depuis(fins, x - 2) &
				    ~marques_depuis(fins, x - 3) & ~marques_depuis(debuts, x - 1) &
				    ~marques_depuis(debuts, x - 2) & lues;
		if (mot != 0)
			return x + std::countr_zero(mot);
	}
	return 0;
}

// The element that starts at x, written from p: a move, a run or a
// literal. Its length.
EN_LIGNE static std::int64_t coder_element(unsigned char *&p, const std::uint16_t *cellules,
					   const unsigned char *debuts, const unsigned char *fins, std::int64_t x)
{
	if (cellules[x] == saute) {
		std::int64_t n = pixels_sautes(cellules + x, pixels_d_element(x));
		p = sortir_deplacement(p, n);
		return n;
	}
	// A run of three or more goes to where it ends, two cells past its
	// last end mark. Else the one or two pixels that a run could draw here
	// (a second that is a pixel), and a literal from them as far as the
	// next run or skipped pixel. The marks of both kinds from x are read at
	// once, while the first says which one to follow.
	std::uint64_t lesdebuts = marques_depuis(debuts, x), lesfins = marques_depuis(fins, x);
	const std::int64_t serie = static_cast<std::int64_t>(lesdebuts & 1), siserie = -serie;
	const std::int64_t deux = cellules[x + 1] < saute;
	// A literal's stops from x + 1, or from x + 2 where the second is a
	// pixel: all but the first one or two marks.
	const std::uint64_t apres = ~std::uint64_t{1} - 2 * static_cast<std::uint64_t>(deux);
	std::uint64_t mot = choisir<std::uint64_t>(static_cast<std::uint64_t>(siserie), lesfins, lesdebuts & apres);
	// Within the 57 marks that a word holds from x, the element is short of
	// 255 pixels, and ends within the row, where the cells past its end are
	// marked.
	std::int64_t m = mot != 0 ? std::countr_zero(mot) : marque_lointaine(x, serie != 0 ? 0 : 1 + deux, serie);
	// A literal of m pixels where they are three or more: a branch, which
	// the processor guesses right about where literals are rare, and which
	// spares the runs the literal's work.
	if ((serie ^ 1) & (m >= 3)) {
		p = sortir_litteral(p, cellules + x, m, false);
		return m;
	}
	// Else a run: to where it ends, or of one pixel, or of two where the
	// second is one. A run of three or more ends by the row's end, whose
	// last two cells are marked as ends, so that only 255 bounds it. Its
	// second pixel is kept where it has one.
	std::int64_t n = serie != 0 ? (m + 2 < 255 ? m + 2 : 255) : 1 + deux;
	unsigned second = cellules[x + 1] & (0u - static_cast<unsigned>(serie | deux));
	p = sortir_serie(p, n, deux_pixels(cellules[x], second));
	return n;
}

// The cells from x, at most `limite`, that are skipped.
static std::int64_t pixels_sautes(const std::uint16_t *cellules, std::int64_t limite)
{
	std::int64_t n = 1;
	while (n < limite && cellules[n] == saute)
		++n;
	return n;
}

// The most pixels that an element from x may cover: 255, or as far as the
// row goes.
static std::int64_t pixels_d_element(std::int64_t x)
{
	return largeur - x < 255 ? largeur - x : 255;
}

// How many cells from x come before the next mark of the kind that the
// element follows, looked for from x + depuis, when the word read from x
// holds none: the element is then long, and 255 pixels or the row's end
// bound it.
static std::int64_t marque_lointaine(std::int64_t x, std::int64_t depuis, std::int64_t serie)
{
	return depuis +
	       prochaine_marque(marques + serie * octets_de_marques(), x + depuis, pixels_d_element(x) - depuis);
}

// How many cells from p come before the next mark of the row's `octets`,
// at most `limite`.
static std::int64_t prochaine_marque(const unsigned char *octets, std::int64_t p, std::int64_t limite)
{
	std::uint64_t mot = marques_depuis(octets, p);
	std::int64_t k = 0;
	if (mot == 0)
		for (k = 64 - (p & 7); k < limite && (mot = marques_depuis(octets, p + k)) == 0;)
			k += 64;
	if (mot != 0)
		k += std::countr_zero(mot);
	return k < limite ? k : limite;
}

// The marks of the row's `octets` from cell p on, as far as a word holds
// them: 57 at least.
static std::uint64_t marques_depuis(const unsigned char *octets, std::int64_t p)
{
	return mot_de_marques(octets + (p >> 3)) >> (p & 7);
}

// The 64 marks of 8 bytes, the first byte's in the low bits, whatever the
// machine's byte order.
static std::uint64_t mot_de_marques(const unsigned char *octets)
{
	std::uint64_t mot;
	std::memcpy(&mot, octets, 8);
	if constexpr (std::endian::native == std::endian::big) {
		std::uint64_t retourne = 0;
		for (int k = 0; k < 64; k += 8)
			retourne |= (mot >> k & 0xFF) << (56 - k);
		mot = retourne;
	}
	return mot;
}

// `si` where `masque` has every bit set, `sinon` where it has none: a choice
// made without a branch, where the processor would guess wrong about which
// as often as right.
template <typename Mot> EN_LIGNE static Mot choisir(Mot masque, Mot si, Mot sinon)
{
	return sinon ^ ((sinon ^ si) & masque);
}

// The pixels of n cells, n rounded up to a whole piece of 16: a byte each
// at 8 bits; two to a byte at 4, where the cells past the n are taken as 0,
// so that an odd n ends with half a byte.
EN_LIGNE static void copier_pixels(unsigned char *p, const std::uint16_t *cellules, std::int64_t n, bool huit)
{
	unsigned char octets[16];
	for (std::int64_t k = 0; k < n; k += 16) {
		const std::uint16_t *seize = cellules + k;
		if (huit) {
			for (int j = 0; j < 16; ++j)
				octets[j] = static_cast<unsigned char>(seize[j]);
			std::memcpy(p + k, octets, 16);
			continue;
		}
#ifdef __SSE2__
		// The cells kept, and each pair of them as one sum: the left one
		// 16 times, and the right one.
		const __m128i rangs = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
		const __m128i rangssuivants = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
		const __m128i poids = _mm_set1_epi32(0x00010010);
		__m128i limite = _mm_set1_epi16(static_cast<short>(n - k < 16 ? n - k : 16));
		__m128i gauche = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(seize)),
					       _mm_cmpgt_epi16(limite, rangs));
		__m128i droite = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(seize + 8)),
					       _mm_cmpgt_epi16(limite, rangssuivants));
		__m128i paires = _mm_packs_epi32(_mm_madd_epi16(gauche, poids), _mm_madd_epi16(droite, poids));
		_mm_storel_epi64(reinterpret_cast<__m128i *>(p + k / 2), _mm_packus_epi16(paires, paires));
#else
		for (std::int64_t j = 0; j < 8; ++j) {
			unsigned g = k + 2 * j < n ? seize[2 * j] : 0, d = k + 2 * j + 1 < n ? seize[2 * j + 1] : 0;
			octets[j] = static_cast<unsigned char>(deux_pixels(g, d));
		}
		std::memcpy(p + k / 2, octets, 8);
#endif
	}
}

// A move across n pixels of the row, at most 255.
static unsigned char *sortir_deplacement(unsigned char *p, std::int64_t n)
{
	p[0] = 0;
	p[1] = 2;
	p[2] = static_cast<unsigned char>(n);
	p[3] = 0;
	return p + 4;
}

static unsigned char *sortir_fin_de_ligne(unsigned char *p)
{
	p[0] = 0;
	p[1] = 0;
	return p + 2;
}

static unsigned char *sortir_fin_d_image(unsigned char *p)
{
	p[0] = 0;
	p[1] = 1;
	return p + 2;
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

// Pixels debut to fin - 1 of the row at ligne, from the first row, take the
// frame's colour. Below 8 bits a pixel, those at either end that share a
// byte with pixels outside the range change bit by bit.
static void noircir(std::int64_t ligne, std::int64_t debut, std::int64_t fin)
{
	unsigned char *octets = lignes + ligne;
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

// The new pixels' bytes: a new stream's as written, rows all of theirs.
static std::int64_t taille_des_nouveaux()
{
	return en_flux() && nouvelleprofondeur != 24 ? tailleduflux : taillenouveaux;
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
			reserver_place();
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
static void reserver_place()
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
		       ecrire(filecontent + insertion, remplacesdebut - insertion) &&
		       ecrire(nouveaux, taille_des_nouveaux()) && ecrire(filecontent + fin, taillechargee - fin);
	// Should the stream have kept a buffer all the same, a full disk shows
	// only when it is flushed, and not every runtime's close reports that.
	complet = std::fflush(cadreBMPfile) == 0 && complet;
	return std::fclose(cadreBMPfile) == 0 && complet;
}

// A mebibyte at a time: on ext4 one write of a whole large buffer often
// stalls for tens of milliseconds after other large writes, and pieces of
// this size rarely do.
static bool ecrire(const unsigned char *octets, std::int64_t taille)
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
