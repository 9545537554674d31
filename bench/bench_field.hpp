#pragma once
// What the field benchmarks share once their scene's files are written in the current folder (see
// bench_scratch): the field built and started as the game builds it, and the dust some fields raise.

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "effects/particle_system.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/shell/config_handle.hpp"
#include "tools/chain_board/headless_host.hpp"

#include <fstream>
#include <memory>
#include <string>

// The field of type Field made from level.xml and common.xml, both read and closed before it starts, as the
// game opens a level.
template <class Field>
std::unique_ptr<Field> start_bench_field(chain_board::headless_host& host, bool skip_establishing)
{
    config_handle level;
    config_handle common;
    level.open("level.xml");
    common.open("common.xml");
    auto field = std::make_unique<Field>(nullptr, &level, &common, skip_establishing, &host);
    level.close();
    common.close();
    field->start_level();
    return field;
}

// Starts the particle driver with one precached system, dust.ps, whose file holds `ini`, drawn with a 32 x 32
// translucent sand texture; returns that texture, which must outlive the driver's use of it. The caller
// destroys the driver.
inline std::unique_ptr<Kest::MemoryImage> start_bench_dust(const std::string& ini)
{
    std::ofstream("dust.ps") << ini;
    std::ofstream("precache.ini") << "[PrecacheList]\nQty=1\n0=dust.ps\n";
    ParticleQ::InitParticleDriver();
    ParticleQ::GetParticleManager()->PrecacheFromFile("precache.ini");
    auto texture = std::make_unique<Kest::MemoryImage>(nullptr);
    texture->Create(32, 32);
    for (int i = 0; i < 32 * 32; ++i)
        texture->GetBits()[i] = 0x80C0B090;
    if (ParticleQ::ParticleSystem* dust = ParticleQ::GetParticleManager()->FindSystem("dust.ps"))
        dust->SetTextureImage(texture.get());
    return texture;
}
