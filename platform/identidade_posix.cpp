#include "platform/identidade.h"

namespace plataforma {

// Only the Windows shell groups windows by an application user model id.
bool definir_app_user_model_id(const std::wstring&) noexcept { return false; }

}  // namespace plataforma
