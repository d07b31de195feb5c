#pragma once
// The process's explicit application user model id (Windows shell); does nothing elsewhere.
#include <string>

namespace plataforma {
// Never fails; returns whether the id was set.
bool definir_app_user_model_id(const std::wstring& id) noexcept;
}
