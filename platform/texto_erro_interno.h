#pragma once
#include <string>

namespace plataforma::interno {

// Drops the trailing line end, spaces and one final period (ASCII or CJK).
std::string limpar_texto(std::string s);
// What is shown for a code the system has no text for.
std::string sem_texto(int codigo);

}  // namespace plataforma::interno
