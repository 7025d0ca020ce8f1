// The thirteen scene classes of the show, for the code that builds, dispatches and frees them.
#pragma once

#include "bend_box_scene.h"
#include "bend_torus_scene.h"
#include "column_hall_scene.h"
#include "double_torus_scene.h"
#include "glass_box_scene.h"
#include "logo_scene.h"
#include "morph_screens_scene.h"
#include "morph_sphere_scene.h"
#include "round_box_scene.h"
#include "star_finale_scene.h"
#include "star_intro_scene.h"
#include "torus_rings_scene.h"
#include "tunnel_scene.h"
