// Writes a French-like text corpus for the benchmark.
//
//   gen_corpus KIND BYTES FILE
//
// KIND is rare (one line in 1,000 holds "nuit"), dense (every line does) or
// near (like rare, but every line is thick with near misses: "nui", "nu t",
// "nuiT"...).  The output is the same for the same arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace {

// Ordinary words; none holds "nuit", so only planted words select a line.
const char *const words[] = {
    "le",       "la",      "les",      "un",      "une",     "des",       "et",      "ou",
    "mais",     "donc",    "car",      "de",      "du",      "dans",      "sur",     "sous",
    "avec",     "sans",    "pour",     "par",     "chez",    "vers",      "entre",   "jour",
    "soir",     "matin",   "aube",     "ciel",    "lune",    "soleil",    "étoile",  "rue",
    "ville",    "maison",  "fenêtre",  "porte",   "jardin",  "arbre",     "fleur",   "rivière",
    "mer",      "vent",    "pluie",    "neige",   "froid",   "chaud",     "doux",    "calme",
    "silence",  "bruit",   "voix",     "chanson", "musique", "livre",     "page",    "lettre",
    "mot",      "phrase",  "histoire", "rêve",    "sommeil", "lit",       "chambre", "lampe",
    "bougie",   "ombre",   "lumière",  "noir",    "bleu",    "gris",      "blanc",   "rouge",
    "vert",     "il",      "elle",     "nous",    "vous",    "ils",       "elles",   "on",
    "je",       "tu",      "est",      "était",   "sera",    "fut",       "avait",   "fait",
    "dit",      "va",      "vient",    "part",    "reste",   "marche",    "court",   "dort",
    "rit",      "pleure",  "chante",   "écrit",   "lit",     "regarde",   "attend",  "pense",
    "toujours", "jamais",  "souvent",  "parfois", "encore",  "déjà",      "bientôt", "tard",
    "tôt",      "ici",     "là",       "loin",    "près",    "très",      "trop",    "peu",
    "beaucoup", "tout",    "rien",     "quelque", "chose",   "temps",     "heure",   "minute",
    "année",    "saison",  "été",      "hiver",   "automne", "printemps", "café",    "pain",
    "vin",      "fromage", "table",    "chaise",  "train",   "gare",      "route",   "chemin",
    "voyage",   "ami",     "amie",     "frère",   "sœur",    "enfant",    "père",    "mère",
    "homme",    "femme",   "chat",     "chien",   "oiseau",  "cheval",    "nuage",   "orage",
    "éclair",   "petit",   "grand",    "vieux",   "jeune",   "beau",      "belle",   "long",
    "court",    "lent",    "vite",     "nu",      "nue",     "suit",      "fuit",    "cuit",
    "huit",     "bruit",   "puits",    "unité",   "univers"};
// Each entry holds "nuit" in lower case, "Nuit-nuit" only in its second half, so a case-sensitive
// search selects the line whichever is drawn.
const char *const planted[] = {"nuit", "minuit", "nuits", "Nuit-nuit", "nuitée"};
// None holds the exact bytes "nuit", and the separator between words keeps "nui" followed by
// "tard" from joining into a hit.
const char *const near_misses[] = {"nui",  "nu t",  "nuiT", "nuIt",  "Nuit",  "nuît",
                                   "nuis", "nuire", "enui", "nu-it", "n uit", "nuance"};

// Without near, a line uses up the same number of draws whether or not hit is set. Line k of the
// rare and dense corpora therefore starts from the same generator state and differs only at the
// planted word; a draw added to one branch would end that. Near lines draw more and diverge.
std::string line(std::mt19937_64 &rng, bool hit, bool near)
{
    std::string s;
    // A line has 6 to 16 words, and at falls in 0 to n - 1, so a hit line gets exactly one planted
    // word.
    const int n = 6 + static_cast<int>(rng() % 11);
    const int at = static_cast<int>(rng() % n);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            s += rng() % 9 == 0 ? ", " : " ";
        if (hit && i == at)
            s += planted[rng() % std::size(planted)];
        else if (near && rng() % 3 == 0)
            s += near_misses[rng() % std::size(near_misses)];
        else
            s += words[rng() % std::size(words)];
    }
    // A planted first word keeps its case: "nuit" made "Nuit" would no longer be a hit. A word
    // such as "étoile" starts with a byte outside a to z and stays as it is.
    if (!(hit && at == 0) && s[0] >= 'a' && s[0] <= 'z')
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
    s += rng() % 5 == 0 ? " !\n" : ".\n";
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: gen_corpus rare|dense|near BYTES FILE\n");
        return 2;
    }
    const std::string_view kind = argv[1];
    const unsigned long long bytes = std::strtoull(argv[2], nullptr, 10);
    FILE *out = std::fopen(argv[3], "wb");
    if (out == nullptr)
        return 1;
    // The standard fixes this engine's sequence for a given seed, and line() takes plain
    // remainders because the library's distributions may differ between implementations.
    std::mt19937_64 rng(20261220);
    unsigned long long written = 0, count = 0;
    // Only whole lines are written, so the file may pass BYTES by less than one line.
    while (written < bytes) {
        const bool hit = kind == "dense" || ++count % 1000 == 0;
        const std::string l = line(rng, hit, kind == "near");
        std::fwrite(l.data(), 1, l.size(), out);
        written += l.size();
    }
    // Closing flushes what is still buffered, so a failure there becomes exit status 1.
    return std::fclose(out) != 0;
}
