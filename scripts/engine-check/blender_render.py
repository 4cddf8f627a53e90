"""Run by blender.sh: lights a plane whose normal map is the DDS from the upper
left and renders it from above.
  blender -b --factory-startup -P blender_render.py -- NORMAL.dds OUT.png CYCLES|BLENDER_EEVEE"""
import sys

import bpy
from mathutils import Vector

PLANE_SIZE = 2.0
RESOLUTION = 256
CYCLES_SAMPLES = 8


def arguments():
    args = sys.argv[sys.argv.index("--") + 1:]
    return args[0], args[1], args[2]


def clear_scene():
    for thing in list(bpy.data.objects):
        bpy.data.objects.remove(thing, do_unlink=True)
    world = bpy.data.worlds.new("dark") if not bpy.context.scene.world else bpy.context.scene.world
    bpy.context.scene.world = world
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs["Color"].default_value = (0, 0, 0, 1)


def normal_mapped_material(texture_path):
    material = bpy.data.materials.new("normal mapped")
    material.use_nodes = True
    nodes, links = material.node_tree.nodes, material.node_tree.links
    shader = nodes["Principled BSDF"]
    shader.inputs["Base Color"].default_value = (1, 1, 1, 1)
    shader.inputs["Roughness"].default_value = 1.0
    shader.inputs["Specular"].default_value = 0.0
    image = bpy.data.images.load(texture_path)
    image.colorspace_settings.name = "Non-Color"
    print("blender_render: loaded %s: %dx%d, %d channels" % (texture_path, image.size[0], image.size[1], image.channels))
    texture = nodes.new("ShaderNodeTexImage")
    texture.image = image
    normal_map = nodes.new("ShaderNodeNormalMap")
    normal_map.space = "TANGENT"
    links.new(texture.outputs["Color"], normal_map.inputs["Color"])
    links.new(normal_map.outputs["Normal"], shader.inputs["Normal"])
    return material


def marker_material():
    # A red square in the upper-left corner shows which way up the picture is.
    material = bpy.data.materials.new("marker")
    material.use_nodes = True
    nodes = material.node_tree.nodes
    nodes.remove(nodes["Principled BSDF"])
    emission = nodes.new("ShaderNodeEmission")
    emission.inputs["Color"].default_value = (1, 0, 0, 1)
    material.node_tree.links.new(emission.outputs["Emission"], nodes["Material Output"].inputs["Surface"])
    return material


def build(texture_path):
    bpy.ops.mesh.primitive_plane_add(size=PLANE_SIZE)
    plane = bpy.context.active_object
    plane.data.materials.append(normal_mapped_material(texture_path))

    bpy.ops.mesh.primitive_plane_add(size=0.1, location=(-0.9, 0.9, 0.01))
    bpy.context.active_object.data.materials.append(marker_material())

    sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", "SUN"))
    sun.data.energy = 3.0
    # Shines toward the lower right and down onto the plane.
    sun.rotation_euler = Vector((1, -1, -1)).to_track_quat("-Z", "Y").to_euler()
    bpy.context.scene.collection.objects.link(sun)

    camera = bpy.data.objects.new("camera", bpy.data.cameras.new("camera"))
    camera.data.type = "ORTHO"
    camera.data.ortho_scale = PLANE_SIZE
    camera.location = (0, 0, 3)
    bpy.context.scene.collection.objects.link(camera)
    bpy.context.scene.camera = camera


def render(output, engine):
    scene = bpy.context.scene
    scene.render.engine = engine
    if engine == "CYCLES":
        scene.cycles.device = "CPU"
        scene.cycles.samples = CYCLES_SAMPLES
        scene.cycles.use_denoising = False
    scene.render.resolution_x = scene.render.resolution_y = RESOLUTION
    scene.render.resolution_percentage = 100
    scene.view_settings.view_transform = "Standard"
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "RGB"
    scene.render.image_settings.color_depth = "8"
    scene.render.filepath = output
    bpy.ops.render.render(write_still=True)


def main():
    texture_path, output, engine = arguments()
    clear_scene()
    build(texture_path)
    render(output, engine)


main()
