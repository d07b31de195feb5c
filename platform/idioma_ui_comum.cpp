// Windows locale identifiers (LCID / LANGID) and their locale names, language_TERRITORY.
// Portable so the table can be checked on any system.
#include "platform/idioma_ui.h"

#include <array>
#include <utility>

namespace plataforma {

namespace {

// One row of the table. Both members are constants known at compile time, so TABELA needs no
// start-up initialisation and can be read even from another file's static initialiser. The
// relation runs one way only: several identifiers may share a name, as 0x040a and 0x0c0a both give
// "es_ES", so a name does not lead back to a single identifier.
struct Lcid {
    // The low 10 bits hold the primary language and the upper 6 the sublanguage: 0x0416 is
    // language 0x16 with sublanguage 1, and 0x0816 the same language with sublanguage 2. The low
    // bits alone do not settle the language name: 0x041a is "hr_HR", 0x081a "sr_CS" and 0x141a
    // "bs_BA", all with primary language 0x1a.
    std::uint16_t id;
    // Points to a string literal, so nothing has to free it. The language part has two or three
    // letters ("fil_PH") and the territory may be a three-digit region ("es_419", "en_029"), so
    // code that splits the name should look for the underscore and not count characters. The
    // script is not kept: 0x042c and 0x082c both give "az_AZ".
    const char* nome;
};

// Windows' standard identifiers of the specific (language plus territory) locales.
constexpr Lcid TABELA[] = {
    // Portuguese, English, Chinese, Spanish
    {0x0416, "pt_BR"}, {0x0816, "pt_PT"},
    {0x0409, "en_US"}, {0x0809, "en_GB"}, {0x0c09, "en_AU"}, {0x1009, "en_CA"}, {0x1409, "en_NZ"},
    {0x1809, "en_IE"}, {0x1c09, "en_ZA"}, {0x2009, "en_JM"}, {0x2409, "en_029"}, {0x2809, "en_BZ"},
    {0x2c09, "en_TT"}, {0x3009, "en_ZW"}, {0x3409, "en_PH"}, {0x3c09, "en_HK"}, {0x4009, "en_IN"},
    {0x4409, "en_MY"}, {0x4809, "en_SG"}, {0x4c09, "en_AE"},
    {0x0804, "zh_CN"}, {0x0404, "zh_TW"}, {0x0c04, "zh_HK"}, {0x1004, "zh_SG"}, {0x1404, "zh_MO"},
    {0x040a, "es_ES"}, {0x0c0a, "es_ES"}, {0x080a, "es_MX"}, {0x100a, "es_GT"}, {0x140a, "es_CR"},
    {0x180a, "es_PA"}, {0x1c0a, "es_DO"}, {0x200a, "es_VE"}, {0x240a, "es_CO"}, {0x280a, "es_PE"},
    {0x2c0a, "es_AR"}, {0x300a, "es_EC"}, {0x340a, "es_CL"}, {0x380a, "es_UY"}, {0x3c0a, "es_PY"},
    {0x400a, "es_BO"}, {0x440a, "es_SV"}, {0x480a, "es_HN"}, {0x4c0a, "es_NI"}, {0x500a, "es_PR"},
    {0x540a, "es_US"}, {0x580a, "es_419"}, {0x5c0a, "es_CU"},
    // Europe
    {0x0407, "de_DE"}, {0x0807, "de_CH"}, {0x0c07, "de_AT"}, {0x1007, "de_LU"}, {0x1407, "de_LI"},
    {0x040c, "fr_FR"}, {0x080c, "fr_BE"}, {0x0c0c, "fr_CA"}, {0x100c, "fr_CH"}, {0x140c, "fr_LU"},
    {0x180c, "fr_MC"},
    {0x0410, "it_IT"}, {0x0810, "it_CH"},
    {0x0413, "nl_NL"}, {0x0813, "nl_BE"},
    {0x0406, "da_DK"}, {0x0414, "nb_NO"}, {0x0814, "nn_NO"}, {0x041d, "sv_SE"}, {0x081d, "sv_FI"},
    {0x040b, "fi_FI"}, {0x040f, "is_IS"}, {0x0438, "fo_FO"},
    {0x0415, "pl_PL"}, {0x0405, "cs_CZ"}, {0x041b, "sk_SK"}, {0x040e, "hu_HU"}, {0x0418, "ro_RO"},
    {0x0818, "ro_MD"}, {0x0402, "bg_BG"}, {0x0408, "el_GR"}, {0x041f, "tr_TR"},
    {0x0419, "ru_RU"}, {0x0819, "ru_MD"}, {0x0422, "uk_UA"}, {0x0423, "be_BY"},
    {0x0425, "et_EE"}, {0x0426, "lv_LV"}, {0x0427, "lt_LT"},
    {0x0424, "sl_SI"}, {0x041a, "hr_HR"}, {0x101a, "hr_BA"}, {0x042f, "mk_MK"}, {0x041c, "sq_AL"},
    {0x081a, "sr_CS"}, {0x0c1a, "sr_CS"}, {0x181a, "sr_BA"}, {0x1c1a, "sr_BA"}, {0x241a, "sr_RS"},
    {0x281a, "sr_RS"}, {0x2c1a, "sr_ME"}, {0x301a, "sr_ME"}, {0x141a, "bs_BA"}, {0x201a, "bs_BA"},
    {0x0403, "ca_ES"}, {0x042d, "eu_ES"}, {0x0456, "gl_ES"}, {0x043a, "mt_MT"}, {0x0452, "cy_GB"},
    {0x083c, "ga_IE"}, {0x0491, "gd_GB"}, {0x046e, "lb_LU"}, {0x0462, "fy_NL"}, {0x0417, "rm_CH"},
    {0x0484, "gsw_FR"}, {0x047e, "br_FR"}, {0x0483, "co_FR"}, {0x0482, "oc_FR"},
    {0x042e, "hsb_DE"}, {0x082e, "dsb_DE"},
    {0x043b, "se_NO"}, {0x083b, "se_SE"}, {0x0c3b, "se_FI"}, {0x103b, "smj_NO"}, {0x143b, "smj_SE"},
    {0x183b, "sma_NO"}, {0x1c3b, "sma_SE"}, {0x203b, "sms_FI"}, {0x243b, "smn_FI"},
    // Caucasus, Central Asia, Middle East
    {0x042b, "hy_AM"}, {0x0437, "ka_GE"}, {0x042c, "az_AZ"}, {0x082c, "az_AZ"}, {0x043f, "kk_KZ"},
    {0x0440, "ky_KG"}, {0x0443, "uz_UZ"}, {0x0843, "uz_UZ"}, {0x0428, "tg_TJ"}, {0x0442, "tk_TM"},
    {0x0444, "tt_RU"}, {0x046d, "ba_RU"}, {0x0485, "sah_RU"},
    {0x0401, "ar_SA"}, {0x0801, "ar_IQ"}, {0x0c01, "ar_EG"}, {0x1001, "ar_LY"}, {0x1401, "ar_DZ"},
    {0x1801, "ar_MA"}, {0x1c01, "ar_TN"}, {0x2001, "ar_OM"}, {0x2401, "ar_YE"}, {0x2801, "ar_SY"},
    {0x2c01, "ar_JO"}, {0x3001, "ar_LB"}, {0x3401, "ar_KW"}, {0x3801, "ar_AE"}, {0x3c01, "ar_BH"},
    {0x4001, "ar_QA"},
    {0x040d, "he_IL"}, {0x0429, "fa_IR"}, {0x048c, "prs_AF"}, {0x0463, "ps_AF"}, {0x0492, "ku_IQ"},
    {0x045a, "syr_SY"},
    // South and South-East Asia
    {0x0439, "hi_IN"}, {0x0445, "bn_IN"}, {0x0845, "bn_BD"}, {0x0446, "pa_IN"}, {0x0846, "pa_PK"},
    {0x0447, "gu_IN"}, {0x0448, "or_IN"}, {0x0449, "ta_IN"}, {0x0849, "ta_LK"}, {0x044a, "te_IN"},
    {0x044b, "kn_IN"}, {0x044c, "ml_IN"}, {0x044d, "as_IN"}, {0x044e, "mr_IN"}, {0x044f, "sa_IN"},
    {0x0457, "kok_IN"}, {0x0461, "ne_NP"}, {0x0861, "ne_IN"}, {0x045b, "si_LK"}, {0x0465, "dv_MV"},
    {0x0420, "ur_PK"}, {0x0820, "ur_IN"}, {0x0859, "sd_PK"},
    {0x041e, "th_TH"}, {0x042a, "vi_VN"}, {0x0421, "id_ID"}, {0x043e, "ms_MY"}, {0x083e, "ms_BN"},
    {0x0464, "fil_PH"}, {0x0453, "km_KH"}, {0x0454, "lo_LA"}, {0x0455, "my_MM"},
    // East Asia
    {0x0411, "ja_JP"}, {0x0412, "ko_KR"}, {0x0450, "mn_MN"}, {0x0850, "mn_CN"}, {0x0451, "bo_CN"},
    {0x0c51, "dz_BT"}, {0x0478, "ii_CN"}, {0x0480, "ug_CN"},
    // Africa
    {0x0436, "af_ZA"}, {0x0434, "xh_ZA"}, {0x0435, "zu_ZA"}, {0x0432, "tn_ZA"}, {0x046c, "nso_ZA"},
    {0x0431, "ts_ZA"}, {0x0433, "ve_ZA"}, {0x0430, "st_ZA"}, {0x045e, "am_ET"}, {0x0473, "ti_ET"},
    {0x0873, "ti_ER"}, {0x0477, "so_SO"}, {0x0441, "sw_KE"}, {0x0487, "rw_RW"}, {0x0468, "ha_NG"},
    {0x0470, "ig_NG"}, {0x046a, "yo_NG"}, {0x0488, "wo_SN"}, {0x0867, "ff_SN"}, {0x085f, "tzm_DZ"},
    {0x0c5f, "tzm_MA"},
    // Americas and Oceania
    {0x045d, "iu_CA"}, {0x085d, "iu_CA"}, {0x047c, "moh_CA"}, {0x046f, "kl_GL"}, {0x047a, "arn_CL"},
    {0x046b, "quz_BO"}, {0x086b, "quz_EC"}, {0x0c6b, "quz_PE"}, {0x0474, "gn_PY"}, {0x0486, "qut_GT"},
    {0x0475, "haw_US"}, {0x0481, "mi_NZ"},
};

}  // namespace

// Matches all 16 bits, with no fallback from an unlisted sublanguage to its primary language:
// 0x0416 gives "pt_BR", but the bare language 0x0016 gives none. A wider LCID passed here is cut
// to its low 16 bits, which drops the sort order: 0x00010407 becomes 0x0407 and gives "de_DE".
std::optional<std::string> nome_do_lcid(std::uint16_t lcid) {
    // The rows are grouped by region and not sorted by identifier (0x0816 comes before 0x0409), so
    // a binary search would miss entries. The first match wins: a second row with the same
    // identifier would never be reached.
    for (const Lcid& l : TABELA)
        if (l.id == lcid)
            return std::string(l.nome);
    // No default language is chosen here; zero or an unlisted identifier such as 0x1000 ends up
    // empty, and the caller has to test the result before using it.
    return std::nullopt;
}

}  // namespace plataforma
