// cadre: draws a black frame, three pixels wide, around the uncompressed
// 24-bit BMP image "cadre.bmp" of the current folder and saves the result as
// "cadre_out.bmp". Console texts are ISO 8859-1.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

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
// Bytes really in filecontent: never more than the file holds, so no byte
// that the file did not supply is ever framed or saved.
static std::int32_t taillechargee = 0;

// The frame is this many pixels wide and this many rows high on every side.
static const std::int64_t bord = 3;

static void mettre_donnees_dans_tableau();
static std::int32_t lire_entete(std::int32_t debut, std::int32_t longueur);
static std::int32_t taille_a_charger();
static void cadrer();
static bool image_prise_en_charge();
static std::int64_t pas_de_ligne();
static std::int64_t nombre_de_lignes();
static void ligne_complete(std::int64_t debut, std::int64_t lignes);
static void ligne_vide(std::int64_t debut);
static void enregistrer_image_cadree();
static bool ecrire_et_fermer();
static int quitter();
static void afficher_erreur(const char *texte);
static void afficher_ligne(const char *texte, const char *suite);
static void afficher_nombre(const char *texte, std::int32_t valeur);

int main()
{
	mettre_donnees_dans_tableau();
	cadrer();
	enregistrer_image_cadree();
	quitter();
	return 0;
}

static void mettre_donnees_dans_tableau()
{
	orgBMPfile = std::fopen(infilename, "rb");
	if (orgBMPfile == nullptr) {
		afficher_erreur("erreur : fichier non trouv\xE9");
		return;
	}
	afficher_ligne("fichier ouvert :", infilename);

	// A file shorter than the header reads as if padded with zeros.
	std::size_t lus = std::fread(header, 1, sizeof header, orgBMPfile);
	std::memset(header + lus, 0, sizeof header - lus);

	taillefichier = lire_entete(2, 4);
	offset = lire_entete(10, 4);
	largeur = lire_entete(18, 4);
	hauteur = lire_entete(22, 4);
	afficher_nombre("Taille du fichier = ", taillefichier);
	afficher_nombre("Debut de l'image = ", offset);
	afficher_nombre("Largeur de l'image = ", largeur);
	afficher_nombre("Hauteur de l'image = ", hauteur);

	std::int32_t taille = taille_a_charger();
	filecontent = new (std::nothrow) unsigned char[taille];
	if (filecontent == nullptr) {
		afficher_erreur("erreur : m\xE9moire insuffisante");
	} else if (std::fseek(orgBMPfile, 0, SEEK_SET) == 0) {
		taillechargee = static_cast<std::int32_t>(
			std::fread(filecontent, 1, taille, orgBMPfile));
	}
	std::fclose(orgBMPfile);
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

// The stated size, but no more than the file holds: a small file whose
// header claims gigabytes must not get gigabytes of memory.
static std::int32_t taille_a_charger()
{
	if (taillefichier <= 0 || std::fseek(orgBMPfile, 0, SEEK_END) != 0)
		return 0;
#ifdef _WIN32
	// long has 32 bits there, too few for a file past 2 GiB.
	std::int64_t fin = _ftelli64(orgBMPfile);
#else
	std::int64_t fin = std::ftell(orgBMPfile);
#endif
	// ftell fails only past what long holds, more than any stated size.
	if (fin < 0 || fin > taillefichier)
		return taillefichier;
	return static_cast<std::int32_t>(fin);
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
	if (largeur < 0 || offset < 0)
		return false;
	std::int64_t place = std::int64_t{taillechargee} - offset - 3 * std::int64_t{largeur};
	if (place < 0)
		return false;
	// Divides rather than multiplies: stride times rows can pass 2^63.
	return nombre_de_lignes() - 1 <= place / pas_de_ligne();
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
	delete[] filecontent;
	filecontent = nullptr;
	afficher_ligne("Appuyer sur la toucher ENTREE pour finir!", "");
	int c;
	do
		c = std::getchar();
	while (c != EOF && c != '\n');
	return 0;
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
