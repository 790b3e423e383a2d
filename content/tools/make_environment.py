#!/usr/bin/env python3
"""Writes content/scenes/environment.json, the mission scene with all twelve levels.

Run by hand from anywhere:  python3 content/tools/make_environment.py
The output is committed; the build never runs this. docs/content.md describes the layout.

World: metres, right-handed, y up; an object's forward is +z and its right is -x. The ground is
flat at y = 0. Zones: the meadow around the origin (levels 0, 1), the windmill farm to the north
(2, 4), the sky tower north-east (6), the town to the east (3, 5, 9, 11), the lake to the west
(7), the canyon to the south (8) and one loop over everything (10).
"""

import json
import math
import os
import random
import sys

sys.dont_write_bytecode = True  # no cache folder beside the generators
import scene_builders as sb  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenes", "environment.json")

LEVEL_COUNT = 12
# Seconds between two letters of a briefing. The reveal steps at most once a frame, so just under
# a 60 Hz frame gives a letter a frame: the 120-180 letters of a briefing take 2 to 3 s.
BRIEF_DELAY = 0.016
IGNORE_RAYS = 2      # the layer of the hero, the camera and the beam


# --- small builders -------------------------------------------------------------------------

def r3(v):
    return [round(float(x), 3) for x in v]


def rgba(r, g, b, a=1.0):
    return r3([r, g, b, a])


def obj(name, position=None, rotation=None, scale=None, tag=None, layer=None, active=None,
        components=None, children=None):
    o = {"name": name}
    if tag is not None:
        o["tag"] = tag
    if layer is not None:
        o["layer"] = layer
    if active is not None:
        o["active"] = active
    if position is not None:
        o["position"] = r3(position)
    if rotation is not None:
        o["rotation"] = r3(rotation)
    if scale is not None:
        o["scale"] = r3(scale)
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def look(shape, size, color, emissive=0.0, material=None, offset=None, shadow=False):
    c = {"type": "Look", "shape": shape, "size": r3(size), "color": color}
    if emissive:
        c["emissive"] = round(emissive, 3)
    if material:
        c["material"] = material
    if offset is not None:
        c["offset"] = r3(offset)
    if shadow:
        c["shadow"] = True
    return c


def box_collider(size, center=(0, 0, 0), trigger=False):
    c = {"type": "BoxCollider", "size": r3(size), "center": r3(center)}
    if trigger:
        c["is_trigger"] = True
    return c


def sphere_collider(radius, center=(0, 0, 0)):
    return {"type": "SphereCollider", "radius": round(radius, 3), "center": r3(center)}


def kinematic_body():
    return {"type": "Body", "kinematic": True}


def ui_rect(size, position=(0, 0), anchor=(0.5, 0.5), pivot=None, anchor_max=None):
    return sb.ui_rect(size, position, anchor, pivot or anchor, anchor_max, num=r3)


def text(t, size=28, color=None, align="center"):
    return sb.text(t, size, color or rgba(1, 1, 1), align)


def image(color, shape="rounded", filled=False):
    return sb.image(color, shape, filled)


def yaw_of(d):
    return math.degrees(math.atan2(d[0], d[2]))


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def add(a, b):
    return [a[0] + b[0], a[1] + b[1], a[2] + b[2]]


def length(v):
    return math.sqrt(sum(x * x for x in v))


def flat_dist(a, b):
    return math.hypot(a[0] - b[0], a[2] - b[2])


def facing(direction, max_pitch=35.0):
    """Euler degrees whose forward runs along `direction` (pitch limited for readable rings)."""
    yaw = yaw_of(direction)
    pitch = math.degrees(math.atan2(direction[1], math.hypot(direction[0], direction[2])))
    pitch = max(-max_pitch, min(max_pitch, pitch))
    # A positive turn about x lowers the nose, so climbing is a negative one.
    return [-pitch, yaw, 0.0]


# --- paths used by the components -----------------------------------------------------------

def level_path(i):
    return "Levels/Level_%02d" % i


GM = "GameManager"
EFFECTS = "Audio/Effects"
CLICK = sb.bind(EFFECTS, "SoundManagerGamePlay", "PlaySound", "click")


def command(word):
    return sb.bind(GM, "GameManagerScript", "AllButtonHandlerFunction", word)


# --- colours --------------------------------------------------------------------------------

RING_COLOURS = [
    rgba(0.10, 0.85, 1.00), rgba(1.00, 0.35, 0.80), rgba(1.00, 0.60, 0.10), rgba(0.55, 1.00, 0.20),
    rgba(0.65, 0.45, 1.00), rgba(1.00, 0.90, 0.15), rgba(0.20, 1.00, 0.75), rgba(1.00, 0.35, 0.30),
    rgba(0.35, 0.65, 1.00), rgba(1.00, 0.50, 0.55), rgba(0.75, 1.00, 0.35), rgba(1.00, 0.75, 0.30),
]
GOLD = rgba(1.0, 0.80, 0.20)
CAR_COLOURS = [rgba(0.90, 0.15, 0.15), rgba(1.00, 0.78, 0.10), rgba(0.15, 0.35, 0.90),
               rgba(0.55, 0.20, 0.75), rgba(0.10, 0.65, 0.45), rgba(0.95, 0.45, 0.10)]
WRECK = rgba(0.16, 0.14, 0.13)
WHITE = rgba(1, 1, 1)
PANEL = rgba(0.07, 0.09, 0.15, 0.92)
GREEN_BUTTON = rgba(0.18, 0.68, 0.34)
BLUE_BUTTON = rgba(0.20, 0.48, 0.90)
RED_BUTTON = rgba(0.85, 0.26, 0.24)
GREY_BUTTON = rgba(0.32, 0.36, 0.44)


# --- the world's landmarks (courses are checked against them) -------------------------------

TOWN = {"x0": 150, "x1": 290, "z0": -90, "z1": 90, "xm": 220, "zm": 0}
LAKE = {"x": -220, "z": 20, "w": 150, "d": 200}
SHORE = {"x0": -310, "x1": -130, "z0": -95, "z1": 135}
WINDMILLS = [(-40, 148), (-95, 200), (-50, 240), (45, 170), (95, 205), (50, 250), (0, 305),
             (-100, 285), (92, 262)]
WINDMILL_TOP = 31.0
TOWER = (150, 300)
TOWER_HEIGHT = 42.0


def canyon_hills():
    hills = []
    rng = random.Random(11)
    for i, z in enumerate(range(-130, -450, -38)):
        for side in (-1, 1):
            r = rng.uniform(34, 48)
            x = side * (40 + 0.62 * r)
            hills.append((x, -0.35 * r, z + rng.uniform(-8, 8), r))
    return hills


HILLS = canyon_hills()


# --- levels ---------------------------------------------------------------------------------

def ring_course(start, points, finish, diameter):
    return {"kind": "course", "start": start, "points": points, "finish": finish, "diameter": diameter}


def spiral_points():
    pts = []
    for k in range(12):
        a = math.radians(180 + 42 * k)
        pts.append([TOWER[0] + 40 * math.sin(a), 6 + 4 * k, TOWER[1] + 40 * math.cos(a)])
    return pts


def canyon_points():
    return [[16 * math.sin(k * 1.3), 14 + 9 * math.sin(k * 0.9 + 0.5), -116 - 24 * k] for k in range(14)]


def tour_points():
    pts = []
    for k in range(16):
        a = math.radians(-35 + 19 * k)
        pts.append([170 * math.sin(a), 32 + 8 * math.sin(2 * a + 0.6), 170 * math.cos(a)])
    return pts


def tour_start():
    a = math.radians(-35 - 9)
    return [170 * math.sin(a), 0, 170 * math.cos(a)]


RING_ROAD = [[TOWN["x0"], 0, TOWN["z0"]], [TOWN["x0"], 0, TOWN["z1"]], [TOWN["x1"], 0, TOWN["z1"]],
             [TOWN["x1"], 0, TOWN["z0"]]]
RING_ROAD_CCW = list(reversed(RING_ROAD))
WEST_BLOCK = [[TOWN["x0"], 0, TOWN["z0"]], [TOWN["xm"], 0, TOWN["z0"]], [TOWN["xm"], 0, TOWN["zm"]],
              [TOWN["x0"], 0, TOWN["zm"]]]
NORTH_EAST_BLOCK = [[TOWN["xm"], 0, TOWN["zm"]], [TOWN["x1"], 0, TOWN["zm"]], [TOWN["x1"], 0, TOWN["z1"]],
                    [TOWN["xm"], 0, TOWN["z1"]]]
CROSS_STREET = [[TOWN["x0"], 0, TOWN["zm"]], [TOWN["x1"], 0, TOWN["zm"]]]
MAIN_STREET = [[TOWN["xm"], 0, TOWN["z0"]], [TOWN["xm"], 0, TOWN["z1"]]]
SHORE_ROAD = [[SHORE["x0"], 0, SHORE["z0"]], [SHORE["x1"], 0, SHORE["z0"]], [SHORE["x1"], 0, SHORE["z1"]],
              [SHORE["x0"], 0, SHORE["z1"]]]


def car(route, speed, offset=0.0, loop=True, truck=False):
    return {"kind": "car", "route": route, "speed": speed, "offset": offset, "loop": loop, "truck": truck}


def hover(centre, radius, linear_speed, phase=0.0, clockwise=False):
    omega = math.degrees(linear_speed / radius) if radius > 0 else 0.0
    return {"kind": "hover", "centre": centre, "radius": radius, "omega": -omega if clockwise else omega,
            "phase": phase}


def hunt(start_pos, start_yaw, enemies, target, drain):
    return {"kind": "hunt", "start": start_pos, "yaw": start_yaw, "enemies": enemies, "target": target,
            "drain": drain}


LEVELS = [
    dict(title="First Steps", brief='Walk through each glowing ring to light the next, then step into the gold finish. The stick or W A S D walks; drag the right side, or click the view and move the mouse, to look.',
        **ring_course([0, 0, -45], [[0, 2.2, -30], [4, 2.2, -17], [0, 2.2, -4], [-4, 2.2, 9], [0, 2.2, 22]],
                      [0, 2.9, 36], 4.2)),
    dict(title="Meadow Slalom", brief='Eight rings zigzag across the meadow. Turn smoothly and keep moving: the arrow at the edge of the screen points to the next ring, and its marker says how far it is.',
        **ring_course([-60, 0, -52], [[-60, 2.2, -38], [-52, 2.2, -26], [-60, 2.2, -14], [-52, 2.2, -2],
                                      [-42, 2.2, 9], [-30, 2.2, 14], [-18, 2.2, 11], [-8, 2.2, 3]],
                      [0, 2.9, -7], 4.2)),
    dict(title="First Flight", brief='Your jetpack is online! Hold FLY (Space) to lift off, push forward to fly where you look: look up to climb, down to dive. Let go of FLY to come down.',
        **ring_course([0, 0, 105], [[0, 4, 122], [0, 8, 140], [5, 12, 158], [12, 15, 176], [15, 17, 195],
                                    [10, 16, 214], [0, 14, 232], [-9, 12, 250]],
                      [-14, 10, 268], 7.0)),
    dict(title="Road Patrol", brief='Two enemy cars patrol the town. Hold FIRE (F, or the left mouse button) to keep the laser on a car: the crosshair turns red on a hit. Destroy both cars.',
        **hunt([118, 0, 0], 90, [car(RING_ROAD, 7, 0), car(RING_ROAD, 7, 320)], 2, 0.05)),
    dict(title="Windmill Weave", brief='Ten rings wind between the windmills, climbing as they go. Keep the next ring in the middle of the screen and ease off the stick in tight turns.',
        **ring_course([0, 0, 128], [[-12, 8, 148], [-22, 13, 170], [-55, 18, 195], [-70, 22, 222],
                                    [-30, 26, 222], [0, 28, 205], [28, 28, 222], [70, 26, 225],
                                    [70, 22, 190], [25, 17, 185]],
                      [5, 14, 170], 6.0)),
    dict(title="Convoy", brief='Three cars and a hover craft cross the town. Their armour is thicker now: stay on target until each bar runs out. Destroy all four vehicles.',
        **hunt([118, 0, -20], 90, [car(RING_ROAD, 9, 0), car(RING_ROAD, 9, 14), car(RING_ROAD, 9, 28),
                                   hover([220, 14, 0], 40, 9)], 4, 0.03)),
    dict(title="Spiral Tower", brief='Twelve rings spiral up around the sky tower. Circle it, climbing ring by ring, to the gold ring above the top. Small steady turns work best.',
        **ring_course([TOWER[0], 0, TOWER[1] - 70], spiral_points(), [TOWER[0], TOWER_HEIGHT + 14, TOWER[1]],
                      5.5)),
    dict(title="Lake Swarm", brief='Hover craft swarm over the lake, guarded by a truck on the shore road. They bob and circle, so lead your aim. Destroy any four of the five.',
        **hunt([-112, 0, 20], -90, [hover([-200, 10, -20], 25, 8), hover([-240, 14, 40], 30, 9, 120, True),
                                    hover([-190, 18, 90], 20, 7, 60), hover([-250, 12, -50], 16, 6, 200, True),
                                    car(SHORE_ROAD, 9, 0, truck=True)], 4, 0.025)),
    dict(title="Canyon Run", brief='Fourteen smaller rings thread the canyon, now high, now low. Slow down before each one and line it up before you push on.',
        **ring_course([0, 0, -100], canyon_points(), [0, 12, -418], 5.0)),
    dict(title="Town Siege", brief='Four fast cars and three hover craft hold the town. Hold the beam steady and pick them off one by one. Destroy six of the seven vehicles.',
        **hunt([118, 0, 60], 110, [car(RING_ROAD_CCW, 12, 0), car(WEST_BLOCK, 11, 0),
                                   car(NORTH_EAST_BLOCK, 11, 100), car(CROSS_STREET, 12, 0, loop=False),
                                   hover([190, 16, -50], 20, 8), hover([255, 20, 45], 25, 9, 90, True),
                                   hover([220, 24, 0], 45, 11, 200)], 6, 0.02)),
    dict(title="Grand Tour", brief="Sixteen small rings make a great loop round the valley: windmills, town, canyon and lake. Keep a steady speed and don't miss a ring.",
        **ring_course(tour_start(), tour_points(), None, 4.6)),
    dict(title="Final Assault", brief="The enemy's whole fleet is here: four cars and five hover craft in heavy armour. Fly high, aim steady, and destroy all nine to save the valley!",
        **hunt([110, 0, 0], 90, [car(RING_ROAD, 13, 0), car(RING_ROAD, 13, 320), car(MAIN_STREET, 12, 0, loop=False),
                                 car(WEST_BLOCK, 12, 160), hover([220, 18, -40], 30, 9),
                                 hover([220, 22, 50], 30, 9, 180, True), hover([180, 28, 0], 50, 11, 90),
                                 hover([260, 14, 0], 20, 7, 270, True), hover([220, 35, 0], 60, 12, 45)],
             9, 0.015)),
]

# The grand tour closes its loop: its finish sits one step past the last ring.
_tour = LEVELS[10]
_a = math.radians(-35 + 19 * 16)
_tour["finish"] = [170 * math.sin(_a), 26, 170 * math.cos(_a)]


# --- level content --------------------------------------------------------------------------

def ring(k, position, direction, diameter, colour):
    return obj("Ring_%02d" % k, position=position, rotation=facing(direction), tag="ring", active=(k == 0),
               components=[look("torus", [diameter] * 3, colour, 0.45, "ring"),
                           box_collider([diameter * 0.8, diameter * 0.8, 1.2], trigger=True),
                           {"type": "SoundCue", "clip": "ring", "on": "hide"}])


def finish_gate(position, direction, diameter):
    d = diameter * 1.3
    flat = [direction[0], 0, direction[2]]
    children = []
    bottom = position[1] - d * 0.5
    if bottom > 1.0:
        # A light column from the ground shows where the finish floats.
        children.append(obj("Beacon", position=[0, -(d * 0.5 + bottom * 0.5), 0],
                            components=[look("cylinder", [0.5, bottom, 0.5], rgba(1.0, 0.9, 0.45), 0.9, "glow")]))
    else:
        for side, x in (("PostLeft", d * 0.55), ("PostRight", -d * 0.55)):
            children.append(obj(side, position=[x, -position[1] + 2.0, 0],
                                components=[look("cylinder", [0.3, 4.0, 0.3], WHITE, 0.2, "metal"),
                                            solid([0.3, 4.0, 0.3], [0, 0, 0])]))
    return obj("Finish", position=position, rotation=facing(flat), tag="complete", active=False,
               components=[look("torus", [d, d, d], GOLD, 0.7, "finish"),
                           box_collider([d * 0.85, d * 0.85, 2.0], trigger=True)],
               children=children)


def course_children(level, colour):
    pts = level["points"]
    diameter = level["diameter"]
    chain = [level["start"]] + pts + [level["finish"]]
    children = []
    for k, p in enumerate(pts):
        prev_p, next_p = chain[k], chain[k + 2]
        children.append(ring(k, p, sub(next_p, prev_p), diameter, colour))
    children.append(finish_gate(level["finish"], sub(level["finish"], pts[-1]), diameter))
    return children


def health_bar(height):
    # The bar faces the camera from every side; a flat slab of collider under it (attributed to the
    # enemy's body) makes a shot at the bar a shot at the enemy.
    return obj("HealthBar", position=[0, height, 0],
               components=[image(rgba(0.25, 0.95, 0.30), "rect", filled=True),
                           look("plane", [2.6, 0.32, 0.0], rgba(0.08, 0.08, 0.08), 0.0, "healthbar"),
                           box_collider([2.6, 0.5, 2.6])])


def explosion(size):
    return obj("Explosion", active=False,
               components=[look("sphere", [size] * 3, rgba(1.0, 0.55, 0.12), 1.0, "particles"),
                           {"type": "Lifetime", "seconds": 2.5},
                           {"type": "SoundCue", "clip": "explosion", "on": "show"}])


def route_start(route, offset):
    # Where the mover will put the car at its first frame; the file says the same, so the first
    # frame does not jump.
    pts = route
    seg_lengths = [length(sub(pts[(i + 1) % len(pts)], pts[i])) for i in range(len(pts))]
    d = offset % sum(seg_lengths)
    for i, s in enumerate(seg_lengths):
        if d <= s:
            a, b = pts[i], pts[(i + 1) % len(pts)]
            f = d / s if s else 0
            return [a[0] + (b[0] - a[0]) * f, 0, a[2] + (b[2] - a[2]) * f], sub(b, a)
        d -= s
    return pts[0], sub(pts[1], pts[0])


def car_enemy(level_index, name, plan, colour, drain):
    path = level_path(level_index) + "/" + name
    truck = plan["truck"]
    length_ = 6.0 if truck else 4.4
    start, direction = route_start(plan["route"], plan["offset"])
    wheels = []
    for wx, wz, wn in ((1.0, 1.35, "FL"), (-1.0, 1.35, "FR"), (1.0, -1.35, "BL"), (-1.0, -1.35, "BR")):
        wz = wz * length_ / 4.4
        wheels.append(obj("Wheel" + wn, position=[wx, 0.38, wz], rotation=[0, 0, 90],
                          components=[look("cylinder", [0.76, 0.36, 0.76], rgba(0.08, 0.08, 0.09), 0, "rubber")]))
    model_parts = [
        obj("Chassis", components=[look("box", [2.0, 0.75, length_], colour, 0.05, "paint", [0, 0.75, 0], shadow=True)]),
        obj("Cabin", components=[look("box", [1.75, 0.7, 2.0 if not truck else 1.6], rgba(0.85, 0.88, 0.92), 0,
                                      "paint", [0, 1.45, -0.2 if not truck else 1.9])]),
        obj("Windshield", components=[look("box", [1.6, 0.5, 0.08], rgba(0.35, 0.65, 0.9), 0.1, "glass",
                                           [0, 1.45, 0.82 if not truck else 2.72])]),
        obj("LightLeft", components=[look("box", [0.35, 0.2, 0.1], rgba(1, 0.95, 0.7), 1.0, "glow",
                                          [0.7, 0.8, length_ / 2])]),
        obj("LightRight", components=[look("box", [0.35, 0.2, 0.1], rgba(1, 0.95, 0.7), 1.0, "glow",
                                           [-0.7, 0.8, length_ / 2])]),
        obj("Siren", components=[look("box", [0.9, 0.18, 0.3], rgba(1, 0.15, 0.2), 0.8, "glow",
                                      [0, 1.9 if not truck else 1.2, -0.2 if not truck else 1.9])]),
    ]
    if truck:
        model_parts.append(obj("Cargo", components=[look("box", [2.1, 1.6, 3.6], rgba(0.55, 0.55, 0.5), 0,
                                                         "metal", [0, 1.9, -1.0])]))
    wreck_parts = [
        obj("Hull", rotation=[4, 8, -6], components=[look("box", [2.0, 0.6, length_], WRECK, 0, "wreck", [0, 0.55, 0])]),
        obj("Crushed", rotation=[-10, 0, 12], components=[look("box", [1.6, 0.4, 1.8], rgba(0.22, 0.2, 0.18), 0,
                                                               "wreck", [0, 1.1, -0.2])]),
        obj("Embers", components=[look("sphere", [1.0, 0.5, 1.0], rgba(1.0, 0.35, 0.05), 0.8, "glow", [0, 1.2, 0.5])]),
        explosion(4.0),
    ]
    return obj(name, position=start, rotation=[0, yaw_of(direction), 0], tag="enemy", components=[
        kinematic_body(),
        box_collider([2.3, 2.0, length_ + 0.2], center=[0, 1.0, 0]),
        {"type": "EnemyPowerScript", "EnemyPower": path + "/HealthBar", "EnemyDecreamentPower": drain},
        {"type": "DestroyEnemyScript", "DestroyParticle": path + "/Wreck/Explosion", "CarDestroy": path + "/Wreck",
         "OriginalCar": path + "/Model"},
        {"type": "PatrolMover", "waypoints": [r3(p) for p in plan["route"]], "speed": plan["speed"],
         "offset": plan["offset"], "loop": plan["loop"]},
    ], children=[
        obj("Model", children=model_parts + wheels),
        obj("Wreck", active=False, children=wreck_parts),
        health_bar(3.4 if truck else 3.0),
    ])


def hover_enemy(level_index, name, plan, drain):
    path = level_path(level_index) + "/" + name
    hull = rgba(0.28, 0.30, 0.36)
    glow = rgba(1.0, 0.45, 0.10)
    parts = [
        obj("Hull", components=[look("sphere", [3.4, 1.1, 3.4], hull, 0.05, "metal", shadow=True)]),
        obj("Dome", components=[look("sphere", [1.5, 1.0, 1.5], rgba(0.55, 0.9, 1.0), 0.25, "glass", [0, 0.45, 0.3])]),
        obj("GlowRing", rotation=[90, 0, 0], components=[look("torus", [3.8, 3.8, 3.8], glow, 0.9, "glow")]),
    ]
    for k, (x, z) in enumerate(((1.9, 1.9), (-1.9, 1.9), (1.9, -1.9), (-1.9, -1.9))):
        yaw = math.degrees(math.atan2(x, z))
        parts.append(obj("Arm%d" % k, position=[x * 0.5, 0.1, z * 0.5], rotation=[0, yaw, 0],
                         components=[look("box", [0.25, 0.2, 2.4], hull, 0, "metal")]))
        parts.append(obj("Rotor%d" % k, position=[x, 0.45, z], components=[
            look("cylinder", [1.8, 0.04, 1.8], rgba(0.8, 0.85, 0.9), 0.1, "rotor"),
            {"type": "fanRouting", "RouterSpeed": 1440.0 if k % 2 == 0 else -1440.0},
        ], children=[obj("Blade", components=[look("box", [1.7, 0.05, 0.18], rgba(0.15, 0.15, 0.18), 0, "metal")])]))
    wreck_parts = [
        obj("Hull", rotation=[18, 30, 24], components=[look("sphere", [3.2, 0.9, 3.2], WRECK, 0, "wreck")]),
        obj("Dome", rotation=[18, 30, 24], components=[look("sphere", [1.3, 0.7, 1.3], rgba(0.2, 0.2, 0.22), 0,
                                                            "wreck", [0, 0.35, 0.3])]),
        obj("Embers", components=[look("sphere", [1.2, 0.6, 1.2], rgba(1.0, 0.35, 0.05), 0.8, "glow", [0, 0.5, 0])]),
        explosion(5.0),
    ]
    return obj(name, position=plan["centre"], tag="enemy", components=[
        kinematic_body(),
        sphere_collider(2.0),
        {"type": "EnemyPowerScript", "EnemyPower": path + "/HealthBar", "EnemyDecreamentPower": drain},
        {"type": "DestroyEnemyScript", "DestroyParticle": path + "/Wreck/Explosion", "CarDestroy": path + "/Wreck",
         "OriginalCar": path + "/Model"},
        {"type": "HoverMover", "orbit_radius": plan["radius"], "orbit_speed": round(plan["omega"], 3),
         "phase": plan["phase"], "bob_height": 0.6, "bob_speed": 0.35},
    ], children=[
        obj("Model", children=parts),
        obj("Wreck", active=False, components=[{"type": "FallingWreck", "gravity": 16.0, "rest_height": 0.5}],
            children=wreck_parts),
        health_bar(2.3),
    ])


def hunt_children(index, level):
    children = []
    cars = hovers = 0
    for plan in level["enemies"]:
        if plan["kind"] == "car":
            colour = CAR_COLOURS[(index + cars) % len(CAR_COLOURS)]
            children.append(car_enemy(index, "Car_%d" % cars, plan, colour, level["drain"]))
            cars += 1
        else:
            children.append(hover_enemy(index, "Hover_%d" % hovers, plan, level["drain"]))
            hovers += 1
    return children


def level_root(i, level):
    if level["kind"] == "course":
        return obj("Level_%02d" % i, active=False, children=course_children(level, RING_COLOURS[i]))
    return obj("Level_%02d" % i, active=False, components=[{"type": "LevelScript"}], children=hunt_children(i, level))


def start_pose(level):
    if level["kind"] == "hunt":
        return level["start"], level["yaw"]
    return level["start"], yaw_of(sub(level["points"][0], level["start"]))


def start_pad(i, level):
    pos, yaw = start_pose(level)
    return obj("Start_%02d" % i, position=[pos[0], 0, pos[2]], rotation=[0, yaw, 0],
               components=[look("cylinder", [3.2, 0.1, 3.2], RING_COLOURS[i], 0.1, "pad", [0, 0.05, 0])])


# --- decor ----------------------------------------------------------------------------------

def course_points():
    pts = []
    for lv in LEVELS:
        if lv["kind"] == "course":
            pts += [lv["start"]] + lv["points"] + [lv["finish"]]
        else:
            pts.append(lv["start"])
    return pts


def in_town(x, z, margin=0):
    return TOWN["x0"] - 12 - margin <= x <= TOWN["x1"] + 12 + margin and TOWN["z0"] - 12 - margin <= z <= TOWN["z1"] + 12 + margin


def near_shore(x, z, margin=0):
    return SHORE["x0"] - 10 - margin <= x <= SHORE["x1"] + 10 + margin and SHORE["z0"] - 10 - margin <= z <= SHORE["z1"] + 10 + margin


def roads():
    asphalt = rgba(0.24, 0.24, 0.27)
    line = rgba(0.95, 0.92, 0.75)
    out = []
    t = TOWN

    def strip(name, x0, z0, x1, z1, colour, material, width=10.0):
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        lx, lz = abs(x1 - x0) + width, abs(z1 - z0) + width
        road = obj(name, position=[cx, 0.03, cz], components=[look("box", [lx, 0.06, lz], colour, 0, material)])
        if material == "asphalt":
            mark = [0.25, 0.02, lz - width] if lx < lz else [lx - width, 0.02, 0.25]
            road["children"] = [obj("Line", position=[0, 0.04, 0], components=[look("box", mark, line, 0.2, "paint")])]
        return road

    out.append(strip("RoadWest", t["x0"], t["z0"], t["x0"], t["z1"], asphalt, "asphalt"))
    out.append(strip("RoadEast", t["x1"], t["z0"], t["x1"], t["z1"], asphalt, "asphalt"))
    out.append(strip("RoadSouth", t["x0"], t["z0"], t["x1"], t["z0"], asphalt, "asphalt"))
    out.append(strip("RoadNorth", t["x0"], t["z1"], t["x1"], t["z1"], asphalt, "asphalt"))
    out.append(strip("MainStreet", t["xm"], t["z0"], t["xm"], t["z1"], asphalt, "asphalt"))
    out.append(strip("CrossStreet", t["x0"], t["zm"], t["x1"], t["zm"], asphalt, "asphalt"))
    dirt = rgba(0.72, 0.62, 0.45)
    s = SHORE
    out.append(strip("ShoreWest", s["x0"], s["z0"], s["x0"], s["z1"], dirt, "dirt", 7))
    out.append(strip("ShoreEast", s["x1"], s["z0"], s["x1"], s["z1"], dirt, "dirt", 7))
    out.append(strip("ShoreSouth", s["x0"], s["z0"], s["x1"], s["z0"], dirt, "dirt", 7))
    out.append(strip("ShoreNorth", s["x0"], s["z1"], s["x1"], s["z1"], dirt, "dirt", 7))
    # The town's road joins the shore road across the meadow's south edge.
    out.append(strip("ValleyRoad", s["x1"], -95, t["x0"], -95, dirt, "dirt", 7))
    return out


WALLS = [rgba(0.96, 0.87, 0.70), rgba(0.86, 0.91, 0.97), rgba(0.97, 0.76, 0.70), rgba(0.80, 0.92, 0.78),
         rgba(0.95, 0.93, 0.85)]
ROOFS = [rgba(0.78, 0.26, 0.20), rgba(0.35, 0.40, 0.56), rgba(0.55, 0.35, 0.22), rgba(0.25, 0.50, 0.40)]


def solid(size, center):
    """A collider for something the camera must not go into (and the laser does not pass)."""
    return box_collider(size, center)


def house(name, x, z, w, d, h, rng, yaw=0.0, fan=False, tall=False):
    wall = WALLS[rng.randrange(len(WALLS))]
    roof = ROOFS[rng.randrange(len(ROOFS))]
    children = [obj("Windows", components=[look("box", [w + 0.1, 1.0, d + 0.1],
                                                rgba(0.35, 0.6, 0.85), 0.15, "glass", [0, h * 0.6, 0])])]
    if tall:
        children.append(obj("Roof", components=[look("box", [w * 0.9, 0.6, d * 0.9], roof, 0, "roof", [0, h + 0.3, 0])]))
        if fan:
            children.append(obj("Fan", position=[0, h + 0.9, 0], components=[
                look("cylinder", [5.0, 0.2, 5.0], rgba(0.75, 0.78, 0.82), 0.05, "rotor"),
                {"type": "fanRouting", "RouterSpeed": 540.0},
            ], children=[obj("Blades", components=[look("box", [4.8, 0.15, 0.6], rgba(0.3, 0.3, 0.34), 0, "metal")]),
                         obj("Blades2", rotation=[0, 90, 0],
                             components=[look("box", [4.8, 0.15, 0.6], rgba(0.3, 0.3, 0.34), 0, "metal")])]))
    else:
        # A box turned 45 degrees about the ridge shows as a gable roof above the walls; its lower
        # half stays inside them, so it must be no deeper than the house.
        s = w / math.sqrt(2)
        children.append(obj("Roof", position=[0, h, 0], rotation=[0, 0, 45],
                            components=[look("box", [s, s, d - 0.05], roof, 0, "roof")]))
    return obj(name, position=[x, 0, z], rotation=[0, yaw, 0],
               components=[look("box", [w, h, d], wall, 0, "wall", [0, h / 2, 0]), solid([w, h, d], [0, h / 2, 0])],
               children=children)


def town(rng):
    t = TOWN
    houses = []
    blocks = [(t["x0"], t["xm"], t["z0"], t["zm"]), (t["xm"], t["x1"], t["z0"], t["zm"]),
              (t["x0"], t["xm"], t["zm"], t["z1"]), (t["xm"], t["x1"], t["zm"], t["z1"])]
    n = 0
    fans = 0
    for bi, (x0, x1, z0, z1) in enumerate(blocks):
        east = x0 >= t["xm"]
        for fx in (0.27, 0.73):
            for fz in (0.25, 0.75):
                x = x0 + (x1 - x0) * fx
                z = z0 + (z1 - z0) * fz
                if east:
                    h = rng.uniform(16, 28)
                    fan = fans < 3 and rng.random() < 0.5
                    fans += 1 if fan else 0
                    houses.append(house("Building_%02d" % n, x, z, rng.uniform(12, 16), rng.uniform(12, 18), h, rng,
                                        fan=fan, tall=True))
                else:
                    houses.append(house("House_%02d" % n, x, z, rng.uniform(10, 13), rng.uniform(10, 14),
                                        rng.uniform(6, 10), rng, yaw=rng.choice([0, 90])))
                n += 1
    # A fountain on the central crossing's corner.
    houses.append(obj("Fountain", position=[t["xm"] + 12, 0, t["zm"] + 12], components=[
        look("cylinder", [6, 0.8, 6], rgba(0.8, 0.8, 0.82), 0, "stone", [0, 0.4, 0])],
        children=[obj("Water", components=[look("cylinder", [5.2, 0.1, 5.2], rgba(0.3, 0.6, 0.95), 0.2, "water", [0, 0.8, 0])]),
                  obj("Spout", components=[look("cylinder", [0.5, 2.4, 0.5], rgba(0.85, 0.85, 0.88), 0, "stone", [0, 1.2, 0])])]))
    return houses


def windmills():
    out = []
    for i, (x, z) in enumerate(WINDMILLS):
        blades = []
        for k in range(3):
            a = math.radians(120 * k)
            blades.append(obj("Blade%d" % k, position=[3.4 * math.sin(a), 0, 3.4 * math.cos(a)],
                              rotation=[0, 120 * k, 0],
                              components=[look("box", [0.35, 12.0, 1.1], rgba(0.93, 0.94, 0.96), 0, "metal")]))
            blades.append(obj("Strut%d" % k, position=[1.7 * math.sin(a), 0, 1.7 * math.cos(a)], rotation=[0, 120 * k, 0],
                              components=[look("box", [0.2, 0.2, 3.4], rgba(0.7, 0.72, 0.76), 0, "metal")]))
        out.append(obj("Windmill_%d" % i, position=[x, 0, z], components=[
            look("cylinder", [1.6, 22.0, 1.6], rgba(0.95, 0.95, 0.97), 0, "metal", [0, 11.0, 0], shadow=True),
            solid([1.6, 26.0, 1.6], [0, 13.0, 0])],
            children=[
                obj("Base", components=[look("cylinder", [4.0, 1.0, 4.0], rgba(0.6, 0.6, 0.62), 0, "stone", [0, 0.5, 0])]),
                obj("Rotor", position=[0, 25.0, 0], rotation=[0, 37 * i, 0], components=[
                    look("cylinder", [1.2, 12.5, 1.2], rgba(0.85, 0.86, 0.9), 0, "metal"),
                    {"type": "fanRouting", "RouterSpeed": 45.0 + 9 * (i % 4)},
                ], children=blades),
                obj("Light", position=[0, 31.6, 0], components=[look("sphere", [0.6, 0.6, 0.6], rgba(1, 0.2, 0.2), 1.0, "glow")]),
            ]))
    return out


def sky_tower():
    x, z = TOWER
    return obj("SkyTower", position=[x, 0, z], components=[
        look("cylinder", [7.0, TOWER_HEIGHT, 7.0], rgba(0.85, 0.88, 0.95), 0, "metal", [0, TOWER_HEIGHT / 2, 0],
             shadow=True), solid([7.0, TOWER_HEIGHT, 7.0], [0, TOWER_HEIGHT / 2, 0])], children=[
        obj("Deck", components=[look("cylinder", [12.0, 1.2, 12.0], rgba(0.3, 0.55, 0.9), 0.1, "metal",
                                     [0, TOWER_HEIGHT - 4, 0])]),
        obj("Radar", position=[0, TOWER_HEIGHT + 0.8, 0], components=[
            look("cylinder", [5.0, 0.4, 5.0], rgba(0.92, 0.92, 0.95), 0, "metal"),
            {"type": "fanRouting", "RouterSpeed": 60.0},
        ], children=[obj("Dish", position=[0, 1.0, 1.6], rotation=[-30, 0, 0],
                         components=[look("cylinder", [3.0, 0.25, 3.0], rgba(0.95, 0.95, 0.98), 0, "metal")])]),
        obj("Stripe", components=[look("cylinder", [7.2, 1.5, 7.2], rgba(1.0, 0.45, 0.2), 0.3, "paint", [0, 20, 0])]),
    ])


def farm(rng):
    out = [house("Farmhouse", -95, -95, 12, 10, 7, rng, yaw=20),
           obj("Barn", position=[-120, 0, -70], rotation=[0, -15, 0], components=[
               look("box", [14, 9, 20], rgba(0.72, 0.18, 0.15), 0, "wall", [0, 4.5, 0]), solid([14, 9, 20], [0, 4.5, 0])],
               children=[obj("Roof", position=[0, 9, 0], rotation=[0, 0, 45],
                             components=[look("box", [9.9, 9.9, 19.95], rgba(0.3, 0.3, 0.32), 0, "roof")])]),
           obj("Silo", position=[-108, 0, -52], components=[
               look("cylinder", [6, 16, 6], rgba(0.85, 0.85, 0.8), 0, "metal", [0, 8, 0]), solid([6, 16, 6], [0, 8, 0])],
               children=[obj("Cap", components=[look("sphere", [6, 4, 6], rgba(0.4, 0.6, 0.85), 0, "metal", [0, 16, 0])])])]
    return out


def trees(rng, avoid):
    out = []
    tries = 0
    while len(out) < 90 and tries < 5000:
        tries += 1
        x, z = rng.uniform(-430, 430), rng.uniform(-430, 430)
        if in_town(x, z, 4) or near_shore(x, z, 2):
            continue
        if math.hypot(x, z) < 25:
            continue
        if any(flat_dist([x, 0, z], p) < 14 and p[1] < 20 for p in avoid):
            continue
        if any(math.hypot(x - wx, z - wz) < 10 for wx, wz in WINDMILLS) or math.hypot(x - TOWER[0], z - TOWER[1]) < 12:
            continue
        if any(math.hypot(x - hx, z - hz) < hr * 0.9 for hx, _, hz, hr in HILLS):
            continue
        if -140 <= x <= -80 and -110 <= z <= -40:  # the farm
            continue
        pine = rng.random() < 0.45
        h = rng.uniform(5, 9)
        canopy_colour = rgba(0.16, 0.48, 0.24) if pine else rgba(0.30, rng.uniform(0.58, 0.7), 0.22)
        if pine:
            canopy = obj("Canopy", components=[look("cone", [h * 0.55, h * 1.1, h * 0.55], canopy_colour, 0, "foliage",
                                                    [0, h * 0.85, 0])])
        else:
            canopy = obj("Canopy", components=[look("sphere", [h * 0.75, h * 0.7, h * 0.75], canopy_colour, 0, "foliage",
                                                      [0, h * 0.85, 0])])
        out.append(obj("Tree_%02d" % len(out), position=[x, 0, z], components=[
            look("cylinder", [0.5, h * 0.6, 0.5], rgba(0.45, 0.30, 0.18), 0, "bark", [0, h * 0.3, 0]),
            solid([h * 0.6, h * 1.1, h * 0.6], [0, h * 0.6, 0])],
            children=[canopy]))
    return out


def hills():
    out = []
    for i, (x, y, z, r) in enumerate(HILLS):
        out.append(obj("Hill_%02d" % i, position=[x, y, z],
                       components=[look("sphere", [2 * r, 2 * r * 0.8, 2 * r], rgba(0.40, 0.62, 0.30), 0, "hill")]))
    return out


def mountains(rng, avoid):
    out = []
    for i in range(28):
        a = math.radians(i * 360 / 28 + rng.uniform(-3, 3))
        rad = rng.uniform(455, 480)
        x, z = rad * math.sin(a), rad * math.cos(a)
        r = rng.uniform(45, 70)
        h = rng.uniform(70, 120)
        # Keep the cones clear of anything a course flies through.
        if any(flat_dist([x, 0, z], p) < r + 10 for p in avoid):
            continue
        out.append(obj("Mountain_%02d" % i, position=[x, 0, z], components=[
            look("cone", [2 * r, h, 2 * r], rgba(0.48, 0.52, 0.50), 0, "rock", [0, h / 2, 0])],
            children=[obj("Snow", components=[look("cone", [2 * r * 0.3, h * 0.3, 2 * r * 0.3], rgba(0.96, 0.97, 1.0), 0.1,
                                                   "snow", [0, h * 0.85 + 0.5, 0])])]))
    return out


def clouds(rng):
    out = []
    for i in range(22):
        x, z, y = rng.uniform(-420, 420), rng.uniform(-420, 420), rng.uniform(85, 130)
        s = rng.uniform(14, 26)
        puffs = [obj("Puff%d" % k, position=[rng.uniform(-s, s) * 0.6, rng.uniform(-2, 3), rng.uniform(-s, s) * 0.4],
                     components=[look("sphere", [s * 0.8, s * 0.45, s * 0.7], WHITE, 0.25, "cloud")]) for k in range(2)]
        out.append(obj("Cloud_%02d" % i, position=[x, y, z],
                       components=[look("sphere", [s, s * 0.55, s * 0.8], WHITE, 0.25, "cloud")], children=puffs))
    return out


def world():
    rng = random.Random(2024)
    avoid = course_points()
    children = [obj("Ground", components=[
        look("plane", [1200, 1, 1200], rgba(0.46, 0.74, 0.36), 0, "ground"),
        box_collider([1200, 1, 1200], center=[0, -0.5, 0])])]
    children.append(obj("Lake", position=[LAKE["x"], 0.04, LAKE["z"]], components=[
        look("plane", [LAKE["w"], 1, LAKE["d"]], rgba(0.22, 0.55, 0.88), 0.1, "water")]))
    children.append(obj("Roads", children=roads()))
    children.append(obj("Town", children=town(rng)))
    children.append(obj("Farm", children=farm(rng)))
    children.append(obj("Windmills", children=windmills()))
    children.append(sky_tower())
    children.append(obj("Hills", children=hills()))
    children.append(obj("Trees", children=trees(rng, avoid)))
    children.append(obj("Mountains", children=mountains(rng, avoid)))
    children.append(obj("Clouds", children=clouds(rng)))
    return obj("World", children=children)


# --- the hero and the camera ----------------------------------------------------------------

def hero():
    pos, yaw = start_pose(LEVELS[0])
    return obj("Hero", tag="Player", layer=IGNORE_RAYS, position=pos, rotation=[0, yaw, 0], components=[
        look("capsule", [0.8, 1.8, 0.8], rgba(0.15, 0.45, 0.95), 0.05, "hero", [0, 0.9, 0], shadow=True),
        {"type": "CapsuleCollider", "center": [0, 0.9, 0], "radius": 0.4, "height": 1.8, "axis": 1},
        kinematic_body(),
        {"type": "Animator", "state": "idle", "parameters": ["walk", "fly", "laser", "complete"]},
        {"type": "playerscript"},
        {"type": "LaserScript", "LaserObject": "Hero/Laser", "PlayerCamera": "PlayerCamera", "LazerButton": "Lazer"},
        {"type": "HeroController", "fly_button": "Canvas/HUD/Flybutton", "fly_control": "Fly",
         "thruster": "Hero/Jetpack/Flame", "input_gate": "Canvas/HUD/Stick"},
        # On the hero, which is always there: the settings apply from the mission's first frame,
        # not only once the (hidden) settings panel has been opened.
        {"type": "LookSettings", "hero": "Hero", "sensitivity_slider": "Canvas/SettingPanel/Look/Slider",
         "invert_label": "Canvas/SettingPanel/Invert"},
    ], children=[
        obj("Jetpack", layer=IGNORE_RAYS, position=[0, 1.15, -0.38], components=[
            look("box", [0.6, 0.75, 0.32], rgba(0.78, 0.8, 0.85), 0.05, "metal")], children=[
            obj("Flame", layer=IGNORE_RAYS, active=False, position=[0, -0.7, 0], rotation=[180, 0, 0],
                components=[look("cone", [0.35, 0.7, 0.35], rgba(1.0, 0.6, 0.15), 1.0, "thruster")])]),
        obj("Laser", layer=IGNORE_RAYS, active=False, position=[-0.32, 1.3, 0.35], components=[
            look("box", [0.09, 0.09, 80.0], rgba(1.0, 0.15, 0.1), 1.0, "beam", [0, 0, 40.0]),
            # Plays while the beam is shown, stops when it goes.
            {"type": "AudioSource", "clip": "laser", "loop": True, "play_on_start": True, "volume": 0.6}]),
    ])


def camera():
    pos, yaw = start_pose(LEVELS[0])
    back = [pos[0] - 6.5 * math.sin(math.radians(yaw)), 2.8, pos[2] - 6.5 * math.cos(math.radians(yaw))]
    return obj("PlayerCamera", layer=IGNORE_RAYS, position=back, rotation=[0, yaw, 0], components=[
        {"type": "Camera", "fov": 60.0, "near": 0.1, "far": 1500.0},
        {"type": "RaycastDetectScript", "enabled": False, "RayCastDistance": 100.0},
        {"type": "CameraRig", "hero": "Hero"},
        {"type": "AimFeedback", "ray": "PlayerCamera", "crosshair": "Canvas/HUD/Crosshair", "spark": "Effects/Spark",
         "readout": "Canvas/HUD/AimReadout", "measure_from": "Hero"},
    ])


# --- mission manager and audio --------------------------------------------------------------

def game_manager():
    return obj("GameManager", components=[
        {"type": "GameManagerScript",
         "ObjectivePanel": "Canvas/ObjectivePanel", "OkButton": "Canvas/ObjectivePanel/OkButton",
         "PausePanel": "Canvas/PausePanel", "FailPanel": "Canvas/FailPanel", "CompletePanel": "Canvas/CompletePanel",
         "ExitPanel": "Canvas/ExitPanel", "SettingPanel": "Canvas/SettingPanel", "LoadingPanel": "Canvas/LoadingPanel",
         "Level1": "Audio/Level1", "Flybutton": "Canvas/HUD/Flybutton", "Firebutton": "Canvas/HUD/Firebutton",
         "Levels": [level_path(i) for i in range(LEVEL_COUNT)],
         "LevelsText": ["Canvas/ObjectivePanel/Brief_%02d" % i for i in range(LEVEL_COUNT)],
         "positions": ["Starts/Start_%02d" % i for i in range(LEVEL_COUNT)],
         "Player": "Hero",
         "DestroyCounter": [lv["target"] if lv["kind"] == "hunt" else 0 for lv in LEVELS]},
        {"type": "Timer", "FailPanel": "Canvas/FailPanel", "countdowntext": "Canvas/HUD/Countdown"},
        results(),
        mode_tuning(),
    ])


def audio():
    return obj("Audio", components=[
        {"type": "audiomanagerScences", "backgroundAudio": "Audio/Music", "soundEffectsAudio": "Audio/Effects"}],
        children=[
            obj("Music", components=[{"type": "AudioSource", "clip": "music_mission", "loop": True, "play_on_start": True}]),
            obj("Effects", components=[{"type": "AudioSource"}, {"type": "SoundManagerGamePlay"}]),
            # The briefing's typing clatter: stopped when the OK button appears, muted by OK.
            obj("Level1", components=[{"type": "AudioSource", "clip": "click", "loop": True, "play_on_start": True,
                                       "volume": 0.5}]),
        ])


# --- UI -------------------------------------------------------------------------------------

def button(name, label, bindings, size, position, colour, anchor=(0.5, 0.5), pivot=None, font=28, active=None,
           extra=None):
    comps = [ui_rect(size, position, anchor, pivot),
             {"type": "Button", "color": colour, "on_click": [CLICK] + bindings},
             text(label, font)]
    if extra:
        comps += extra
    return obj(name, active=active, components=comps)


def label(name, t, size, position, font=28, colour=None, anchor=(0.5, 0.5), pivot=None, align="center"):
    return obj(name, components=[ui_rect(size, position, anchor, pivot), text(t, font, colour, align)])


def panel(name, size, title, title_colour, children, active=False, components=None):
    comps = [ui_rect(size), image(PANEL, "rounded"), fade()] + (components or [])
    kids = [label("Title", title, [size[0] - 40, 60], [0, 22], 40, title_colour, (0.5, 0), (0.5, 0))] + children
    return obj(name, active=active, components=comps, children=kids)


def fade(starts_in_view=True):
    # Instant: a panel or control on its way out must not stay within reach while it fades.
    return sb.panel_animation("fade", starts_in_view, 0.0)


# Panels that cover the game, bottom to top: a later one in front of an earlier one. Each covers
# every HUD control, so on a panel its own buttons are the only ones (the briefing's OK is then
# the one button, which Enter, Space and A press at once).
MODAL_PANELS = ["ObjectivePanel", "PausePanel", "SettingPanel", "ExitPanel", "FailPanel", "CompletePanel"]
HUD_CONTROLS = [("LookArea", 0), ("Stick", 0), ("Flybutton", 0), ("Firebutton", 0), ("PauseButton", 0),
                ("SettingsButton", 0)]


def backdrop(panel_name, control="Backdrop", extra=None):
    """A full-screen dim behind a modal panel. As an on-screen control it takes every tap that
    misses the panel, so nothing behind it reacts, and it is no place for the keyboard's
    highlight. Reaches past the screen's edges."""
    comps = [ui_rect([40, 40], anchor=(0, 0), anchor_max=(1, 1), pivot=(0.5, 0.5)),
             image(rgba(0.0, 0.0, 0.02, 0.5), "rect"), {"type": "OnScreenControl", "control": control, "kind": "button"}]
    return obj(panel_name + "Backdrop", active=False, components=comps + (extra or []))


def panel_stack():
    return {"type": "PanelStack", "panels": ["Canvas/" + p for p in MODAL_PANELS],
            "backdrops": ["Canvas/" + p + "Backdrop" for p in MODAL_PANELS],
            "covered": ["Canvas/HUD/" + n for n, _ in HUD_CONTROLS],
            "covered_from": [k for _, k in HUD_CONTROLS]}


def guide():
    """The way to the goal, kept off the crosshair: a marker over the goal while it is on screen,
    an arrow at the screen's edge while it is not, each with the distance."""
    gold = rgba(1.0, 0.85, 0.25)

    def distance(anchor, pivot):
        return obj("Distance", components=[ui_rect([120, 30], [0, 0], anchor, pivot), text("", 24, gold)])

    return obj("Guide", components=[
        ui_rect([0, 0], anchor=(0, 0), anchor_max=(1, 1), pivot=(0.5, 0.5)),
        {"type": "GuideMarker", "levels": "Levels", "hero": "Hero", "camera": "PlayerCamera",
         "marker": "Canvas/HUD/Guide/Marker", "edge": "Canvas/HUD/Guide/Edge"}], children=[
        obj("Marker", active=False, components=[ui_rect([60, 56], [0, -14], pivot=(0.5, 1)), text("\u21e9", 46, gold)],
            children=[distance((0.5, 0), (0.5, 1))]),
        obj("Edge", active=False, components=[ui_rect([80, 80]), text("\u2192", 66, gold)],
            children=[distance((0.5, 1), (0.5, 0))]),
    ])


def hud():
    crosshair_ticks = []
    for n, (w, h, x, y) in {"Up": (3, 10, 0, -11), "Down": (3, 10, 0, 11), "Left": (10, 3, -11, 0),
                            "Right": (10, 3, 11, 0)}.items():
        crosshair_ticks.append(obj(n, components=[ui_rect([w, h], [x, y]), image(rgba(1, 1, 1, 0.85), "rect")]))
    return obj("HUD", components=[ui_rect([0, 0], anchor=(0, 0), anchor_max=(1, 1), pivot=(0.5, 0.5))], children=[
        obj("LookArea", components=[ui_rect([0, 0], anchor=(0.45, 0), anchor_max=(1, 1), pivot=(0.5, 0.5)),
                                    {"type": "OnScreenControl", "kind": "look"}, fade(False)]),
        obj("Stick", components=[ui_rect([220, 220], [40, -40], (0, 1), (0, 1)), image(rgba(1, 1, 1, 0.18), "circle"),
                                 {"type": "OnScreenControl", "kind": "stick"}, fade(False)],
            children=[obj("Knob", components=[ui_rect([90, 90]), image(rgba(1, 1, 1, 0.45), "circle")])]),
        obj("Crosshair", components=[ui_rect([6, 6]), image(rgba(1, 1, 1, 0.9), "circle")], children=crosshair_ticks),
        # What the laser's ray meets while firing: the distance, or that it meets nothing.
        obj("AimReadout", active=False, components=[ui_rect([160, 28], [0, 26], pivot=(0.5, 0)), text("", 20)]),
        guide(),
        obj("Countdown", components=[ui_rect([170, 58], [0, 12], (0.5, 0), (0.5, 0)), image(rgba(0, 0, 0, 0.45)),
                                     text("6:59", 40)]),
        # Narrow enough to stay clear of the countdown on an upright phone's 700-wide canvas.
        obj("Objective", components=[ui_rect([240, 50], [16, 16], (0, 0), (0, 0)), image(rgba(0, 0, 0, 0.45)),
                                     text("", 26), {"type": "ObjectiveCounter"}]),
        button("PauseButton", "II", [command("pause")], [68, 68], [-16, 12], GREY_BUTTON, (1, 0), (1, 0), 30,
               extra=[{"type": "PauseWhenAway"}, fade()]),
        # Settings over a running game would leave it running unseen: the gear taps pause, then
        # the pause panel's settings, so Back from there returns to the pause panel.
        obj("SettingsButton", components=[
            ui_rect([68, 68], [-96, 12], (1, 0), (1, 0)),
            {"type": "Button", "color": GREY_BUTTON, "on_click": [
                {"target": "Canvas/HUD/SettingsButton", "component": "ClickProxy", "handler": "Click"}]},
            text("\u2699", 34), fade(),
            {"type": "ClickProxy", "targets": ["Canvas/HUD/PauseButton", "Canvas/PausePanel/Settings"]}]),
        obj("Flybutton", active=False, components=[
            ui_rect([150, 150], [-40, -40], (1, 1), (1, 1)), image(rgba(0.25, 0.6, 1.0, 0.75), "circle"),
            {"type": "OnScreenControl", "control": "Fly", "kind": "button", "label": "FLY", "key": "space", "pad_button": "a"},
            fade(False)]),
        obj("Firebutton", active=False, components=[
            ui_rect([130, 130], [-210, -70], (1, 1), (1, 1)), image(rgba(1.0, 0.25, 0.2, 0.75), "circle"),
            {"type": "OnScreenControl", "control": "Lazer", "kind": "button", "label": "FIRE", "key": "f",
             "pad_button": "right_trigger", "view_click": True}, fade(False)]),
    ])


def objective_panel():
    briefs = []
    for i, lv in enumerate(LEVELS):
        # The reveal never writes a text's last unit, so each ends in a space.
        briefs.append(obj("Brief_%02d" % i, active=False, components=[
            ui_rect([-90, -200], [0, 10], (0, 0), pivot=(0.5, 0.5), anchor_max=(1, 1)),
            text("", 27, rgba(0.95, 0.96, 1.0), "left"),
            {"type": "TypeWriterEffect", "delay": BRIEF_DELAY, "fullText": lv["brief"] + " "},
        ], children=[
            label("Title", "Level %d: %s" % (i + 1, lv["title"]), [600, 50], [0, -6], 36, rgba(1.0, 0.85, 0.3),
                  (0.5, 0), (0.5, 1)),
        ]))
    ok = button("OkButton", "OK, let's go!", [{"target": GM, "component": "GameManagerScript",
                                               "handler": "ObjectivePanelFunction"}],
                [260, 66], [0, -26], GREEN_BUTTON, (0.5, 1), (0.5, 1), 30, active=False,
                extra=[{"type": "SoundCue", "clip": "", "on": "show", "stop": "Audio/Level1"}])
    return obj("ObjectivePanel", components=[ui_rect([660, 470]), image(PANEL, "rounded"), fade()], children=[
        label("Header", "MISSION BRIEFING", [600, 40], [0, 16], 22, rgba(0.6, 0.8, 1.0), (0.5, 0), (0.5, 0))]
        + briefs + [ok])


def column(buttons, top, step):
    out = []
    for k, (name, lbl, binds, colour) in enumerate(buttons):
        out.append(button(name, lbl, binds, [300, 62], [0, top + k * step], colour, (0.5, 0), (0.5, 0)))
    return out


def pause_panel():
    return panel("PausePanel", [420, 470], "Paused", WHITE, column([
        ("Resume", "Resume", [command("resume")], GREEN_BUTTON),
        ("Restart", "Restart level", [command("restart")], BLUE_BUTTON),
        ("Settings", "Settings", [command("Setting")], GREY_BUTTON),
        ("Menu", "Main menu", [command("exit")], RED_BUTTON),
    ], 100, 84))


def slider_row(name, lbl, y, on_change):
    return obj(name, components=[ui_rect([480, 60], [0, y], (0.5, 0), (0.5, 0))], children=[
        label("Label", lbl, [150, 60], [0, 0], 26, WHITE, (0, 0.5), (0, 0.5), "left"),
        obj("Slider", components=[ui_rect([300, 36], [0, 0], (1, 0.5), (1, 0.5)),
                                  {"type": "Slider", "min": 0.0, "max": 1.0, "value": 0.5, "on_change": on_change}]),
    ])


def look_speed_row(y):
    # The player's look speed: a multiplier around 1, applied by LookSettings.
    row = slider_row("Look", "Look speed", y, [{"target": "Hero", "component": "LookSettings",
                                                "handler": "SetSensitivity"}])
    row["children"][1]["components"][1].update({"min": 0.25, "max": 3.0, "value": 1.0})
    return row


def setting_panel():
    base = "Canvas/SettingPanel/"
    rows = [
        slider_row("Music", "Music", 100, [{"target": "Canvas/SettingPanel", "component": "audiomanager",
                                            "handler": "UpdateSound"}]),
        slider_row("Effects", "Effects", 170, [{"target": "Canvas/SettingPanel", "component": "audiomanager",
                                                "handler": "UpdateSound"}]),
        slider_row("Master", "Master", 240, [{"target": "Canvas/SettingPanel", "component": "SoundManager",
                                              "handler": "ChangeVolume"}]),
        look_speed_row(310),
        button("Invert", "Invert Y: Off", [{"target": "Hero", "component": "LookSettings",
                                            "handler": "ToggleInvertY"}],
               [250, 56], [-135, 376], BLUE_BUTTON, (0.5, 0), (0.5, 0), 26),
        # The best run's ghost on ring courses, beside it.
        button("Ghost", "Ghost: On", [{"target": "Canvas/SettingPanel", "component": "GhostSetting",
                                       "handler": "ToggleGhost"}],
               [250, 56], [135, 376], BLUE_BUTTON, (0.5, 0), (0.5, 0), 26),
        # Settings open only over the pause panel (the gear pauses first), so Back returns there.
        button("Back", "Back", [{"target": "Canvas/SettingPanel", "component": "audiomanager",
                                 "handler": "SaveSoundSettings"}, command("Settingback"), command("pause")],
               [260, 62], [0, -28], GREEN_BUTTON, (0.5, 1), (0.5, 1)),
    ]
    return panel("SettingPanel", [560, 540], "Settings", WHITE, rows, components=[
        {"type": "audiomanager", "backgroundSlider": base + "Music/Slider", "soundEffectsSlider": base + "Effects/Slider",
         "backgroundAudio": "Audio/Music", "soundEffectsAudio": ["Audio/Effects"]},
        {"type": "SoundManager", "volumeSlider": base + "Master/Slider"},
        {"type": "GhostSetting", "label": base + "Ghost"},
    ])


def fail_panel():
    return panel("FailPanel", [540, 330], "Time's up!", rgba(1.0, 0.45, 0.4), [
        label("Message", "The countdown ran out. Try again?", [480, 50], [0, 96], 26, WHITE, (0.5, 0), (0.5, 0)),
        button("Retry", "Retry", [command("restart")], [220, 64], [-120, -30], GREEN_BUTTON, (0.5, 1), (0.5, 1)),
        button("Menu", "Main menu", [command("home")], [220, 64], [120, -30], GREY_BUTTON, (0.5, 1), (0.5, 1)),
    ], components=[{"type": "SoundCue", "clip": "fail", "on": "show"}])


def complete_panel():
    # The labels are filled in by LevelResults when the panel shows.
    stars = [obj("Star%d" % k, components=[ui_rect([64, 64], [(k - 1) * 80, 0]), image(rgba(0.3, 0.32, 0.38), "circle")],
                 children=[label("Glyph", "\u2605", [64, 64], [0, -2], 44, rgba(0.07, 0.09, 0.15))])
             for k in range(3)]
    return panel("CompletePanel", [600, 450], "Level complete!", rgba(1.0, 0.85, 0.3), [
        obj("Stars", components=[ui_rect([260, 64], [0, 90], (0.5, 0), (0.5, 0))], children=stars),
        label("Time", "", [540, 40], [0, 166], 32, WHITE, (0.5, 0), (0.5, 0)),
        label("Best", "", [540, 34], [0, 206], 24, rgba(0.7, 0.8, 1.0), (0.5, 0), (0.5, 0)),
        label("Message", "", [540, 34], [0, 244], 24, WHITE, (0.5, 0), (0.5, 0)),
        button("Next", "Next level", [command("nextlevel")], [300, 66], [0, 290], GREEN_BUTTON, (0.5, 0), (0.5, 0), 30),
        button("Replay", "Replay", [command("restart")], [200, 58], [-110, -22], BLUE_BUTTON, (0.5, 1), (0.5, 1)),
        button("Menu", "Main menu", [command("next")], [200, 58], [110, -22], GREY_BUTTON, (0.5, 1), (0.5, 1)),
    ])


def banner():
    """The finish, shown at once (the complete panel follows five seconds later)."""
    return obj("Banner", active=False, components=[ui_rect([640, 130], [0, 150], (0.5, 0), (0.5, 0)),
                                                    image(rgba(0.05, 0.07, 0.12, 0.7))], children=[
        label("Title", "FINISH!", [620, 70], [0, 10], 60, rgba(1.0, 0.85, 0.3), (0.5, 0), (0.5, 0)),
        label("Time", "", [620, 40], [0, 80], 32, WHITE, (0.5, 0), (0.5, 0)),
    ])


# Seconds for three stars in the middle mode, by level (two stars up to twice that); about a
# third more than the autopilot takes.
PAR_TIMES = [30, 40, 30, 20, 50, 25, 50, 25, 55, 30, 100, 50]
MODE_PAR_SCALE = [1.3, 1.0, 0.85]


# How the modes differ, by mode 1 (Cadet), 2 (Pilot), 3 (Ace): ring size, enemy speed, how far
# hover craft bob, and the drain per frame of hit.
MODES = {"ring_scale": [1.3, 1.0, 0.8], "enemy_speed": [0.75, 1.0, 1.3], "enemy_bob": [0.5, 1.0, 2.0],
         "drain": [1.4, 1.0, 0.75]}


def mode_tuning():
    return dict({"type": "ModeTuning", "levels": "Levels"}, **MODES)


def results():
    cp = "Canvas/CompletePanel/"
    return {"type": "LevelResults", "par_times": [float(p) for p in PAR_TIMES], "mode_par_scale": MODE_PAR_SCALE,
            "banner": "Canvas/Banner", "burst": "Effects/FinishBurst", "hero": "Hero",
            "time_label": cp + "Time", "best_label": cp + "Best", "message": cp + "Message",
            "stars": [cp + "Stars/Star%d" % k for k in range(3)]}


def effects():
    """Bursts that play where something happened; their objects are moved there first."""
    ring_bursts = [obj("RingBurst%d" % k, active=False, components=[
        look("sphere", [3.0, 3.0, 3.0], rgba(0.6, 1.0, 1.0), 1.0, "sparkles"), {"type": "Lifetime", "seconds": 1.2}])
        for k in range(3)]
    return obj("Effects", components=[
        {"type": "RingBursts", "levels": "Levels", "bursts": ["Effects/RingBurst%d" % k for k in range(3)]}],
        children=ring_bursts + [
        obj("Spark", active=False, components=[look("sphere", [0.7, 0.7, 0.7], rgba(1.0, 0.9, 0.5), 1.0, "glow")]),
        obj("FinishBurst", active=False, components=[
            look("sphere", [6.0, 6.0, 6.0], rgba(1.0, 0.85, 0.3), 1.0, "sparkles"),
            {"type": "Lifetime", "seconds": 2.5}, {"type": "SoundCue", "clip": "complete", "on": "show"}]),
    ])


def exit_panel():
    return panel("ExitPanel", [540, 300], "Leave the mission?", WHITE, [
        label("Message", "Your progress in this level will be lost.", [480, 50], [0, 92], 26, WHITE, (0.5, 0), (0.5, 0)),
        button("Yes", "Leave", [command("back")], [200, 62], [-115, -30], RED_BUTTON, (0.5, 1), (0.5, 1)),
        button("No", "Stay", [{"target": "Canvas/ExitPanel/No", "component": "PanelCloser", "handler": "Close"}],
               [200, 62], [115, -30], GREEN_BUTTON, (0.5, 1), (0.5, 1),
               extra=[{"type": "PanelCloser", "target": "Canvas/ExitPanel"}]),
    ])


def loading_panel():
    return obj("LoadingPanel", active=False, components=[
        ui_rect([0, 0], anchor=(0, 0), anchor_max=(1, 1), pivot=(0.5, 0.5)), image(rgba(0.04, 0.05, 0.09, 1.0), "rect")],
        children=[label("Label", "Loading\u2026", [600, 80], [0, 0], 44, WHITE)])


def canvas():
    # A tap anywhere on the briefing's backdrop stands for its OK button once that shows.
    brief_backdrop = backdrop("ObjectivePanel", "BriefingTap",
                              [{"type": "ClickProxy", "targets": ["Canvas/ObjectivePanel/OkButton"],
                                "control": "BriefingTap"}])
    # 700 reference pixels of width hold the HUD's top bar and every panel, so an upright phone
    # shrinks the mission no further than that.
    return obj("Canvas", components=[{"type": "Canvas", "reference_size": [1280, 720], "min_size": [700, 600], "order": 0},
                                     panel_stack()],
               children=[
                   hud(), banner(), brief_backdrop, objective_panel(), backdrop("PausePanel"), pause_panel(),
                   backdrop("SettingPanel"), setting_panel(), backdrop("ExitPanel"), exit_panel(),
                   backdrop("FailPanel"), fail_panel(), backdrop("CompletePanel"), complete_panel(), loading_panel()])


# --- checks ---------------------------------------------------------------------------------

def check_levels():
    problems = []
    for i, lv in enumerate(LEVELS):
        if lv["kind"] != "course":
            n = len(lv["enemies"])
            if lv["target"] > n:
                problems.append("level %d: target %d above its %d enemies" % (i, lv["target"], n))
            continue
        pts = [lv["start"]] + lv["points"] + [lv["finish"]]
        for p in lv["points"] + [lv["finish"]]:
            for wx, wz in WINDMILLS:
                if math.hypot(p[0] - wx, p[2] - wz) < 12 and p[1] < WINDMILL_TOP + 5:
                    problems.append("level %d: ring %s near windmill (%d, %d)" % (i, r3(p), wx, wz))
            if math.hypot(p[0] - TOWER[0], p[2] - TOWER[1]) < 10 and p[1] < TOWER_HEIGHT + 6:
                problems.append("level %d: ring %s inside the sky tower" % (i, r3(p)))
            for hx, hy, hz, hr in HILLS:
                # The hills are drawn 0.8 as tall as they are wide.
                if length([p[0] - hx, (p[1] - hy) / 0.8, p[2] - hz]) < hr + 6:
                    problems.append("level %d: ring %s inside a hill" % (i, r3(p)))
            if in_town(p[0], p[2]) and p[1] < (36 if p[0] > TOWN["xm"] - 6 else 18):
                problems.append("level %d: ring %s low over the town" % (i, r3(p)))
            if max(abs(p[0]), abs(p[2])) > 440:
                problems.append("level %d: ring %s near the world's edge" % (i, r3(p)))
        if i < 2 and any(abs(p[1] - 2.2) > 1.0 for p in lv["points"]):
            problems.append("level %d: an on-foot ring off the ground" % i)
        total = sum(length(sub(pts[k + 1], pts[k])) for k in range(len(pts) - 1))
        lv["course_length"] = total
    return problems


def doc_table():
    """The per-level table of docs/content.md."""
    rows = ["| Level | Title | Kind | Start (x, z), yaw | Course or enemies | Zone |", "|---|---|---|---|---|---|"]
    zones = ["meadow", "meadow", "windmill farm", "town", "windmill farm", "town", "sky tower", "lake", "canyon",
             "town", "whole valley", "town"]
    for i, lv in enumerate(LEVELS):
        pos, yaw = start_pose(lv)
        start = "(%.0f, %.0f), %.0f" % (pos[0], pos[2], yaw)
        if lv["kind"] == "course":
            heights = [p[1] for p in lv["points"]] + [lv["finish"][1]]
            what = "%d rings, diameter %.1f m, %.0f m long, heights %.0f-%.0f m; finish at (%.0f, %.0f, %.0f)" % (
                len(lv["points"]), lv["diameter"], lv["course_length"], min(heights), max(heights), *lv["finish"])
            kind = "course on foot" if i < 2 else "flying course"
        else:
            cars = sum(1 for e in lv["enemies"] if e["kind"] == "car")
            what = "%d cars, %d hover craft; destroy %d; drain %.3f per frame of hit" % (
                cars, len(lv["enemies"]) - cars, lv["target"], lv["drain"])
            kind = "hunt"
        rows.append("| %d | %s | %s | %s | %s | %s |" % (i, lv["title"], kind, start, what, zones[i]))
    return "\n".join(rows)


def main():
    problems = check_levels()
    if problems:
        sys.exit("\n".join(problems))
    if "--doc" in sys.argv:
        print(doc_table())
        return
    scene = {
        "physics": {"rays_hit_triggers": False},
        "objects": [
            world(),
            obj("Levels", children=[level_root(i, lv) for i, lv in enumerate(LEVELS)]),
            obj("Starts", children=[start_pad(i, lv) for i, lv in enumerate(LEVELS)]),
            hero(),
            camera(),
            game_manager(),
            effects(),
            audio(),
            canvas(),
        ],
    }
    header = ("// Generated by content/tools/make_environment.py; edit the script, not this file.\n"
              "// The layout is described in docs/content.md.\n")
    with open(OUT, "w", encoding="utf-8") as f:
        f.write(header)
        json.dump(scene, f, ensure_ascii=False, indent=1)
        f.write("\n")
    for i, lv in enumerate(LEVELS):
        if lv["kind"] == "course":
            print("level %2d %-15s course: %2d rings, %4.0f m" % (i, lv["title"], len(lv["points"]), lv["course_length"]))
        else:
            print("level %2d %-15s hunt: %d of %d enemies" % (i, lv["title"], lv["target"], len(lv["enemies"])))
    print("wrote", os.path.normpath(OUT))


if __name__ == "__main__":
    main()
