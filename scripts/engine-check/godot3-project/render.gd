# Lights a plane whose normal texture is the DDS given after "--", from the
# upper left, and saves what the camera sees:
#   godot3 --path DIR -s render.gd -- NORMAL.dds OUT.png
# A small red square in the upper-left corner lets the check see the picture
# the right way up.
extends SceneTree

const FRAMES_BEFORE_CAPTURE = 3
const PLANE_SIZE = 2.0

var frames = 0
var output = ""


func _init():
	var args = OS.get_cmdline_args()
	var at = Array(args).find("--")
	var texture_path = ""
	if at >= 0 and args.size() >= at + 3:
		texture_path = args[at + 1]
		output = args[at + 2]
	else:
		texture_path = args[args.size() - 2]
		output = args[args.size() - 1]
	var texture = load(texture_path)
	if texture == null:
		printerr("render.gd: could not load " + texture_path)
		quit(2)
		return
	print("render.gd: loaded ", texture_path, " format ", texture.get_data().get_format() if texture.get_data() else -1)
	build_scene(texture)


func build_scene(texture):
	var material = SpatialMaterial.new()
	material.albedo_color = Color(1, 1, 1)
	material.roughness = 1.0
	material.metallic = 0.0
	material.metallic_specular = 0.0
	material.normal_enabled = true
	material.normal_texture = texture
	material.normal_scale = 1.0

	var plane = MeshInstance.new()
	var quad = QuadMesh.new()
	quad.size = Vector2(PLANE_SIZE, PLANE_SIZE)
	plane.mesh = quad
	plane.material_override = material
	root.add_child(plane)

	var marker_material = SpatialMaterial.new()
	marker_material.flags_unshaded = true
	marker_material.albedo_color = Color(1, 0, 0)
	var marker = MeshInstance.new()
	var marker_quad = QuadMesh.new()
	marker_quad.size = Vector2(0.1, 0.1)
	marker.mesh = marker_quad
	marker.material_override = marker_material
	marker.translation = Vector3(-0.9, 0.9, 0.01)
	root.add_child(marker)

	var light = DirectionalLight.new()
	# Shines toward the lower right and into the picture.
	light.transform = Transform().looking_at(Vector3(1, -1, -1), Vector3.UP)
	root.add_child(light)

	var camera = Camera.new()
	camera.projection = Camera.PROJECTION_ORTHOGONAL
	camera.size = PLANE_SIZE
	camera.translation = Vector3(0, 0, 2)
	root.add_child(camera)
	camera.current = true


func _idle(_delta):
	frames += 1
	if frames < FRAMES_BEFORE_CAPTURE:
		return false
	var image = root.get_viewport().get_texture().get_data()
	image.flip_y()
	var status = image.save_png(output)
	if status != OK:
		printerr("render.gd: could not save " + output)
		quit(3)
	else:
		quit(0)
	return false
