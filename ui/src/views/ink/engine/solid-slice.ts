// The slice of three.js the 3D part kernel is built on, shipped as the global ZanvelThreeLib.
export {
  ArcCurve, Box3, BoxGeometry, BufferAttribute, BufferGeometry, CapsuleGeometry, CatmullRomCurve3, CircleGeometry,
  Color, ConeGeometry, CubicBezierCurve3, Curve, CurvePath, CylinderGeometry, DodecahedronGeometry, EllipseCurve,
  Euler, ExtrudeGeometry, Float32BufferAttribute, IcosahedronGeometry, LatheGeometry, LineCurve3, MathUtils,
  Matrix3, Matrix4, OctahedronGeometry, Path, PlaneGeometry, PolyhedronGeometry, QuadraticBezierCurve3,
  Quaternion, REVISION, RingGeometry, Shape, ShapeGeometry, ShapePath, ShapeUtils, Sphere, SphereGeometry,
  SplineCurve, TetrahedronGeometry, TorusGeometry, TorusKnotGeometry, TubeGeometry, Uint32BufferAttribute,
  Vector2, Vector3, Vector4,
} from "three";
export { ConvexGeometry } from "three/examples/jsm/geometries/ConvexGeometry.js";
export { ParametricGeometry } from "three/examples/jsm/geometries/ParametricGeometry.js";
export { RoundedBoxGeometry } from "three/examples/jsm/geometries/RoundedBoxGeometry.js";
export { SimplexNoise } from "three/examples/jsm/math/SimplexNoise.js";
export { mergeVertices, toCreasedNormals } from "three/examples/jsm/utils/BufferGeometryUtils.js";
